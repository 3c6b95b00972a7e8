// QRECT: equality, point containment (half-open) and intersection,
// including rectangles at the far end of the int range; the time trace.

#include "common/globaldef.h"

#include <QtTest>

#include <climits>

// Lets QRECT be a column of the data tables.
Q_DECLARE_METATYPE(QRECT)

class TestGlobalDef : public QObject
{
    Q_OBJECT

private slots:
    void pointInRect_data();
    void pointInRect();
    void intersect_data();
    void intersect();
    void equality_data();
    void equality();
    void timeTrace();
};

void TestGlobalDef::pointInRect_data()
{
    QTest::addColumn<QRECT>("rect");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("inside");

    // Containment is half-open: this rectangle holds x and y from 0 to 9.
    const QRECT r(0, 0, 10, 10);
    QTest::newRow("top-left corner") << r << 0 << 0 << true;
    QTest::newRow("bottom-right pixel") << r << 9 << 9 << true;
    QTest::newRow("right edge is outside") << r << 10 << 5 << false;
    QTest::newRow("bottom edge is outside") << r << 5 << 10 << false;
    QTest::newRow("left of it") << r << -1 << 5 << false;
    // A rectangle of zero or negative width or height holds no point, not even its own corner.
    QTest::newRow("zero width") << QRECT(0, 0, 0, 10) << 0 << 0 << false;
    QTest::newRow("zero height") << QRECT(0, 0, 10, 0) << 0 << 0 << false;
    QTest::newRow("negative width") << QRECT(0, 0, -5, 10) << -2 << 5 << false;
    QTest::newRow("negative height") << QRECT(0, 0, 10, -5) << 5 << -2 << false;
    QTest::newRow("negative position") << QRECT(-20, -20, 10, 10) << -15 << -11 << true;
    // The right edge, INT_MAX - 5 + 10, lies beyond int; the row expects the point inside, which
    // an int sum of x and w would wrap and lose.
    QTest::newRow("reaching past INT_MAX") << QRECT(INT_MAX - 5, 0, 10, 10) << INT_MAX << 5 << true;
    // A point far left of a rectangle near the top of the range stays outside.
    QTest::newRow("left of a far rectangle") << QRECT(INT_MAX - 5, 0, 10, 10) << 0 << 5 << false;
}

void TestGlobalDef::pointInRect()
{
    QFETCH(QRECT, rect);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(bool, inside);
    QCOMPARE(::pointInRect(x, y, rect), inside);
}

void TestGlobalDef::intersect_data()
{
    QTest::addColumn<QRECT>("a");
    QTest::addColumn<QRECT>("b");
    QTest::addColumn<bool>("overlap");
    QTest::addColumn<QRECT>("expected"); // only w and h count when there is no overlap

    // Shared edges do not overlap, because of the half-open rule.
    QTest::newRow("touching at the right edge")
        << QRECT(0, 0, 10, 10) << QRECT(10, 0, 5, 5) << false << QRECT(0, 0, 0, 0);
    QTest::newRow("touching at the bottom edge")
        << QRECT(0, 0, 10, 10) << QRECT(0, 10, 10, 10) << false << QRECT(0, 0, 0, 0);
    // a spans 0 to 9 and b 5 to 14, so the overlap is 5 to 9 on each axis: (5, 5, 5, 5).
    QTest::newRow("overlapping corner")
        << QRECT(0, 0, 10, 10) << QRECT(5, 5, 10, 10) << true << QRECT(5, 5, 5, 5);
    QTest::newRow("contained") << QRECT(0, 0, 10, 10) << QRECT(2, 3, 4, 4) << true << QRECT(2, 3, 4, 4);
    QTest::newRow("apart horizontally")
        << QRECT(0, 0, 10, 10) << QRECT(20, 0, 5, 5) << false << QRECT(0, 0, 0, 0);
    QTest::newRow("apart vertically")
        << QRECT(0, 0, 10, 10) << QRECT(0, 20, 5, 5) << false << QRECT(0, 0, 0, 0);
    // -10 to 4 against 0 to 9 leaves 0 to 4, five wide and five high.
    QTest::newRow("negative coordinates")
        << QRECT(-10, -10, 15, 15) << QRECT(0, 0, 10, 10) << true << QRECT(0, 0, 5, 5);
    QTest::newRow("empty rectangle") << QRECT(0, 0, 10, 10) << QRECT(5, 5, 0, 0) << false << QRECT(0, 0, 0, 0);
    // b reaches far past INT_MAX; the overlap runs from INT_MAX - 4 to a's last column, INT_MAX -
    // 1, four wide, and min(10, 4) = 4 high.
    QTest::newRow("near INT_MAX")
        << QRECT(INT_MAX - 10, 0, 10, 10) << QRECT(INT_MAX - 4, 0, 100, 4) << true
        << QRECT(INT_MAX - 4, 0, 4, 4);
}

void TestGlobalDef::intersect()
{
    QFETCH(QRECT, a);
    QFETCH(QRECT, b);
    QFETCH(bool, overlap);
    QFETCH(QRECT, expected);

    // Both orders give the same answer; a stale result is overwritten.
    for (const auto& [first, second] : {std::make_pair(a, b), std::make_pair(b, a)}) {
        // Filled with 99s so that an intersect that left a field unwritten would show.
        QRECT result(99, 99, 99, 99);
        QCOMPARE(first.intersect(second, result), overlap);
        // Width and height are checked in every row: without overlap they must come back 0, while
        // x and y may be anything.
        QCOMPARE(result.w, expected.w);
        QCOMPARE(result.h, expected.h);
        if (overlap) {
            QCOMPARE(result.x, expected.x);
            QCOMPARE(result.y, expected.y);
        }
    }
}

void TestGlobalDef::equality_data()
{
    QTest::addColumn<QRECT>("other");
    QTest::addColumn<bool>("equal");
    QTest::newRow("same") << QRECT(1, 2, 3, 4) << true;
    QTest::newRow("x differs") << QRECT(0, 2, 3, 4) << false;
    QTest::newRow("y differs") << QRECT(1, 0, 3, 4) << false;
    QTest::newRow("width differs") << QRECT(1, 2, 0, 4) << false;
    // Each row changes one field, so equality is shown to compare all four.
    QTest::newRow("only the height differs") << QRECT(1, 2, 3, 5) << false;
}

void TestGlobalDef::equality()
{
    QFETCH(QRECT, other);
    QFETCH(bool, equal);
    QCOMPARE(QRECT(1, 2, 3, 4) == other, equal);
}

namespace {
// Debug lines caught while timeTrace runs, each as "category: message".
QStringList g_lines;
void keepLine(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    // Only debug messages are kept; warnings and others are dropped.
    if (type == QtDebugMsg)
        g_lines << QString::fromLatin1(ctx.category) + QStringLiteral(": ") + msg;
}
}

void TestGlobalDef::timeTrace()
{
    // A debug line of the console's general category, turned on here.
    QLoggingCategory::setFilterRules(QStringLiteral("velmorant.shell.debug=true"));
    // The previous handler is put back right after the call, so later output is logged as before.
    const QtMessageHandler previous = qInstallMessageHandler(keepLine);
    // Step 7 is expected to log exactly one debug line, holding the step and a QDateTime.
    getCurRealTime(7);
    qInstallMessageHandler(previous);
    QCOMPARE(g_lines.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^velmorant.shell: step 7 time: QDateTime\\(")).match(g_lines.first()).hasMatch(),
             qPrintable(g_lines.first()));
}

QTEST_APPLESS_MAIN(TestGlobalDef)
#include "tst_globaldef.moc"
