// Long tool tips wrap on the screen, whatever widget gives them: a label's,
// a table row's, a tree item's, one a child hands on to its parent. Short
// tips and rich text ones stay as they are. The wrap is the one the program
// installs (see VELMORANT_WIDGET_TEST_MAIN).

#include "widgets/tooltipwrap.h"
#include "widgettest.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QScreen>
#include <QTableWidget>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeWidget>

#include <memory>

namespace {

const QString kLongName = QString(300, QLatin1Char('n')) + QStringLiteral("-x");

QString chinese(int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += QChar(0x503C + i % 40);
    return out;
}

// What the tip reads, its line breaks left out.
QString tipText(const QLabel* tip)
{
    QTextDocument doc;
    if (Qt::mightBeRichText(tip->text()))
        doc.setHtml(tip->text());
    else
        doc.setPlainText(tip->text());
    QString text = doc.toPlainText();
    text.remove(QLatin1Char('\n'));
    text.remove(QChar::LineSeparator);
    return text;
}

// The lines the tip shows.
int tipLines(const QLabel* tip)
{
    return qRound(double(tip->contentsRect().height()) / tip->fontMetrics().lineSpacing());
}

// A window of the kinds of widget that give tips, near the screen's right
// edge, where a long line would run off.
struct Window
{
    Window()
    {
        auto* layout = new QHBoxLayout(&window);
        label = new QLabel(QStringLiteral("名称"));
        layout->addWidget(label);
        table = new QTableWidget(1, 1);
        table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("行")));
        layout->addWidget(table);
        tree = new QTreeWidget;
        tree->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("项")}));
        layout->addWidget(tree);
        holder = new QWidget;
        auto* inner = new QHBoxLayout(holder);
        child = new QWidget;
        child->setMinimumSize(40, 40);
        inner->addWidget(child);
        layout->addWidget(holder);
        window.resize(600, 160);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        window.move(screen.right() - window.width() - 20, screen.bottom() - window.height() - 60);
        window.show();
        exposed = QTest::qWaitForWindowExposed(&window);
    }

    // Asks for the tip of `kind` at its middle, as the application asks when
    // the pointer rests there.
    void ask(const QString& kind, const QString& text)
    {
        QWidget* target = nullptr;
        QPoint at;
        if (kind == QLatin1String("label")) {
            label->setToolTip(text);
            target = label;
            at = label->rect().center();
        } else if (kind == QLatin1String("table row")) {
            table->item(0, 0)->setToolTip(text);
            target = table->viewport();
            at = table->visualItemRect(table->item(0, 0)).center();
        } else if (kind == QLatin1String("tree item")) {
            tree->topLevelItem(0)->setToolTip(0, text);
            target = tree->viewport();
            at = tree->visualItemRect(tree->topLevelItem(0)).center();
        } else {
            // A child with no tip of its own: its parent's shows.
            holder->setToolTip(text);
            target = child;
            at = child->rect().center();
        }
        pointer = target->mapToGlobal(at);
        QHelpEvent help(QEvent::ToolTip, at, pointer);
        QApplication::sendEvent(target, &help);
    }

    QWidget window;
    QLabel* label;
    QTableWidget* table;
    QTreeWidget* tree;
    QWidget* holder;
    QWidget* child;
    QPoint pointer;
    bool exposed = false;
};

} // namespace

class TestToolTipWrap : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void longTipsWrap_data();
    void longTipsWrap();
    void shortAndRichTipsStay_data();
    void shortAndRichTipsStay();
    void noTipAnywhere();
    void linesBreakBetweenWords();
    void lineWidths_data();
    void lineWidths();
};

void TestToolTipWrap::init()
{
    QVERIFY(ToolTipWrap::isInstalled());
}

void TestToolTipWrap::cleanup()
{
    QToolTip::hideText();
    QTRY_VERIFY(!ToolTipWrap::shownTip());
}

void TestToolTipWrap::longTipsWrap_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minLines");
    const QString words = QStringLiteral("the rights of the user on duty ").repeated(12);
    for (const char* kind : {"label", "table row", "tree item", "a parent's"}) {
        QTest::addRow("%s, a 300-character name", kind) << kind << kLongName << 3;
        QTest::addRow("%s, Chinese", kind) << kind << chinese(300) << 3;
    }
    QTest::newRow("label, words") << "label" << words << 3;
    QTest::newRow("label, its own lines") << "label" << (QStringLiteral("第一行\n") + kLongName) << 4;
}

// On the screen, in lines of a readable width, every character kept.
void TestToolTipWrap::longTipsWrap()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(int, minLines);
    Window w;
    QVERIFY(w.exposed);
    w.ask(kind, text);
    QLabel* tip = ToolTipWrap::shownTip();
    QVERIFY(tip);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(screen.contains(tip->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                              .arg(tip->x())
                                                              .arg(tip->y())
                                                              .arg(tip->width())
                                                              .arg(tip->height())));
    const int line = ToolTipWrap::lineWidth(tip->font(), screen.width());
    QVERIFY2(tip->contentsRect().width() <= line + 2 * tip->fontMetrics().averageCharWidth(),
             qPrintable(QString::number(tip->contentsRect().width())));
    QVERIFY(tipLines(tip) >= minLines);
    QString expected = text;
    expected.remove(QLatin1Char('\n'));
    QCOMPARE(tipText(tip), expected);
    // Beside the pointer: below it, or above it where the screen ends.
    QVERIFY(qAbs(tip->geometry().top() - w.pointer.y()) < 40 || qAbs(tip->geometry().bottom() - w.pointer.y()) < 40);

    // Asked again where it stands, as a resting pointer asks: the same tip.
    const QRect first = tip->geometry();
    w.ask(kind, text);
    QCOMPARE(ToolTipWrap::shownTip(), tip);
    QCOMPARE(tip->geometry(), first);
    QCOMPARE(tipText(tip), expected);
}

void TestToolTipWrap::shortAndRichTipsStay_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("short, label") << "label" << QStringLiteral("完整的名字");
    QTest::newRow("short, table row") << "table row" << QStringLiteral("值班员");
    QTest::newRow("short, a parent's") << "a parent's" << QStringLiteral("值班员");
    // Rich text wraps of itself.
    QTest::newRow("rich text") << "label" << (QStringLiteral("<b>") + chinese(200) + QStringLiteral("</b>"));
}

void TestToolTipWrap::shortAndRichTipsStay()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    Window w;
    QVERIFY(w.exposed);
    w.ask(kind, text);
    QVERIFY(ToolTipWrap::shownTip());
    QCOMPARE(QToolTip::text(), text);
}

// A child without a tip, under parents without one: nothing shows, and the
// question goes up the parents once.
void TestToolTipWrap::noTipAnywhere()
{
    Window w;
    QVERIFY(w.exposed);
    int asked = 0;
    struct Counter : QObject
    {
        int* count;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::ToolTip)
                ++*count;
            return false;
        }
    } counter;
    counter.count = &asked;
    w.holder->installEventFilter(&counter);
    w.ask(QStringLiteral("a parent's"), QString());
    QVERIFY(!ToolTipWrap::shownTip());
    QCOMPARE(asked, 1);
}

// Lines end after a blank where there is one, inside a word where there is
// none; together they are the text.
void TestToolTipWrap::linesBreakBetweenWords()
{
    QFont font;
    const int width = QFontMetrics(font).horizontalAdvance(QStringLiteral("duty duty du"));
    const QStringList words = ToolTipWrap::lines(QStringLiteral("duty duty duty duty"), font, width);
    QCOMPARE(words, QStringList({"duty duty ", "duty duty"}));
    const QStringList long_ = ToolTipWrap::lines(kLongName, font, width);
    QVERIFY(long_.size() > 10);
    QCOMPARE(long_.join(QString()), kLongName);
    for (const QString& l : long_)
        QVERIFY(QFontMetrics(font).horizontalAdvance(l) <= width);
    QCOMPARE(ToolTipWrap::lines(QStringLiteral("a\n\nb"), font, width), QStringList({"a", "", "b"}));
}

void TestToolTipWrap::lineWidths_data()
{
    // A line of a tip reads as sixty characters of its font, but takes no
    // more than a third of the screen: the tip stays beside the pointer.
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<int>("screenWidth");
    QTest::addColumn<int>("characters"); // the line holds that many, or
    QTest::addColumn<int>("pixels");     // is that wide
    QTest::newRow("small font, 1920") << 12 << 1920 << 60 << 0;
    QTest::newRow("small font, 1366") << 9 << 1366 << 60 << 0;
    QTest::newRow("tiny font, 3840") << 8 << 3840 << 60 << 0;
    QTest::newRow("large font, 1366") << 40 << 1366 << 0 << 455;
    QTest::newRow("large font, 1920") << 48 << 1920 << 0 << 640;
    QTest::newRow("usual font, 800") << 16 << 800 << 0 << 266;
    QTest::newRow("no screen") << 12 << 0 << 0 << 1;
}

void TestToolTipWrap::lineWidths()
{
    QFETCH(int, pixelSize);
    QFETCH(int, screenWidth);
    QFETCH(int, characters);
    QFETCH(int, pixels);
    QFont font;
    font.setPixelSize(pixelSize);
    const int charWidth = QFontMetrics(font).averageCharWidth();
    // Each row is meant for one bound: the other one lies well beyond it.
    if (characters > 0)
        QVERIFY2(charWidth * 80 < screenWidth / 3, qPrintable(QString::number(charWidth)));
    else if (screenWidth > 0)
        QVERIFY2(charWidth * 60 > screenWidth / 2, qPrintable(QString::number(charWidth)));
    const int width = ToolTipWrap::lineWidth(font, screenWidth);
    if (characters > 0)
        QCOMPARE(width, characters * charWidth);
    else
        QCOMPARE(width, pixels);
}

VELMORANT_WIDGET_TEST_MAIN(TestToolTipWrap)
#include "tst_tooltipwrap.moc"
