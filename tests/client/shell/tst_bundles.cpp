// The resource bundles: every picture the console shows is there (with a
// double-size copy where Qt picks one on scaled screens), the style sheet is
// stored compressed and read by the library, it parses and styles a dialog,
// and the forms' font families reach the installed Chinese font.

#include "shell/fontaliases.h"
#include "tessafoldmanage.h"
#include "widgettest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResource>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace {
// Warning texts collected while collectWarnings is installed; styleSheetParsesAndStyles clears it
// before each run.
QStringList g_warnings;
// The handler that was in place before collectWarnings; every message is passed on to it, so the
// usual test output still appears.
QtMessageHandler g_previous = nullptr;

// Only QtWarningMsg texts are kept, but every message of any type is forwarded to the previous
// handler.
void collectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg)
        g_warnings << text;
    g_previous(type, context, text);
}
}

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void pictures_data();
    void pictures();
    void storage_data();
    void storage();
    void libraryHoldsTheStyleSheet();
    void styleSheetParsesAndStyles();
    void disabledControlsAreGreyed_data();
    void disabledControlsAreGreyed();
    void fontFamiliesReachTheChineseFont_data();
    void fontFamiliesReachTheChineseFont();
};

void TestResources::pictures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("doubled");

    const QSize tab(20, 20), tree(24, 24), tool(35, 35);
    for (const char* name : {"explorer", "graph"})
        QTest::newRow(name) << QStringLiteral(":/icons/%1.png").arg(name) << tab << true;
    for (const char* name : {"folder", "signal", "signalaudio", "wall", "seat"})
        QTest::newRow(name) << QStringLiteral(":/icons/%1.png").arg(name) << tree << true;
    for (const char* name : {"cell1", "cell2", "cell3", "cell4", "cellmax", "close", "closeall", "refresh"})
        QTest::newRow(name) << QStringLiteral(":/icons/%1.png").arg(name) << tool << true;
    for (const char* name : {"checkbox_checked", "checkbox_unchecked", "checkbox_partial", "checkbox_checked_disabled",
                             "checkbox_unchecked_disabled"})
        QTest::newRow(name) << QStringLiteral(":/icons/%1.png").arg(name) << QSize(16, 16) << true;
    for (const char* name : {"switch-on", "switch-off", "switch-on-disabled", "switch-off-disabled"})
        QTest::newRow(name) << QStringLiteral(":/icons/%1.png").arg(name) << QSize(35, 20) << true;
    for (const char* name : {"prepage", "nextpage"})
        QTest::newRow(name) << QStringLiteral(":/image/%1.png").arg(name) << QSize(40, 110) << true;
    for (const char* name : {"mute", "voice"})
        QTest::newRow(name) << QStringLiteral(":/image/%1.png").arg(name) << QSize(50, 50) << true;
    QTest::newRow("nosignal") << QStringLiteral(":/image/nosignal.png") << QSize(640, 360) << false;
    QTest::newRow("logo") << QStringLiteral(":/logo.png") << QSize(256, 256) << false;
}

void TestResources::pictures()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QFETCH(bool, doubled);

    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), size);
    // Every picture must carry an alpha channel, except nosignal.png, which is exempt.
    QVERIFY(image.hasAlphaChannel() || path.endsWith(QLatin1String("nosignal.png")));
    if (doubled) {
        QString hi = path;
        hi.insert(hi.size() - 4, QLatin1String("@2x"));
        // QSize times 2 doubles both sides, so a 35x20 switch must have a 70x40 double-size copy.
        QCOMPARE(QImage(hi).size(), size * 2);
    }
}

void TestResources::storage_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("algorithm");
    // The algorithm is carried as an int and compared as an int against QResource's enum. The
    // style sheet must be zlib-compressed, and the rows for pictures must be stored uncompressed.
    QTest::newRow("style sheet") << ":/css/classic.css" << int(QResource::ZlibCompression);
    QTest::newRow("icon") << ":/icons/folder.png" << int(QResource::NoCompression);
    QTest::newRow("image") << ":/image/nosignal.png" << int(QResource::NoCompression);
    QTest::newRow("logo") << ":/logo.png" << int(QResource::NoCompression);
}

void TestResources::storage()
{
    QFETCH(QString, path);
    QFETCH(int, algorithm);
    QResource resource(path);
    // An invalid resource would report no compression, which would let the picture rows pass
    // falsely. This check stops that.
    QVERIFY(resource.isValid());
    QCOMPARE(int(resource.compressionAlgorithm()), algorithm);
}

void TestResources::libraryHoldsTheStyleSheet()
{
    QFile file(QStringLiteral(":/css/classic.css"));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString sheet = QString::fromUtf8(file.readAll());
    // This marker ensures the sheet read is the console's own sheet, not an empty or unrelated
    // file, before the two are compared.
    QVERIFY(sheet.contains(QLatin1String("QMainWindow#CVelmorant")));
    // The library's copy must match the file byte for byte after UTF-8 decoding. A sheet that was
    // truncated or left compressed would fail here.
    QCOMPARE(TessafoldManage::getInstance()->m_styleSheet, sheet);
}

void TestResources::styleSheetParsesAndStyles()
{
    g_warnings.clear();
    // Installed before setStyleSheet, show and grab, so any warnings the style sheet raises while
    // being parsed and applied are caught.
    g_previous = qInstallMessageHandler(collectWarnings);

    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QLineEdit(&dialog);
    layout->addWidget(edit);
    layout->addWidget(new QPushButton(QStringLiteral("确认"), &dialog));
    dialog.setStyleSheet(TessafoldManage::getInstance()->m_styleSheet);
    dialog.resize(300, 200);
    dialog.show();
    // Waits for the window to be exposed so that grab() renders the polished, styled widgets
    // rather than an unstyled first frame.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QImage shot = dialog.grab().toImage();
    const QImage field = edit->grab().toImage();

    // The handler is restored before any QVERIFY, because a failing check returns early and would
    // otherwise leave collectWarnings installed.
    qInstallMessageHandler(g_previous);
    for (const QString& w : qAsConst(g_warnings))
        QVERIFY2(!w.contains(QLatin1String("style")), qPrintable(w));

    // Surface blue around the widgets, field grey inside the line edit.
    QCOMPARE(shot.pixelColor(shot.width() / 2, shot.height() - 4), QColor(56, 112, 168));
    // Sampled from the line edit's own grab at its centre, away from its border.
    QCOMPARE(field.pixelColor(field.width() / 2, field.height() / 2), QColor(60, 60, 60));
}

void TestResources::disabledControlsAreGreyed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("checked");
    QTest::newRow("switch, off") << "radio" << false;
    QTest::newRow("switch, on") << "radio" << true;
    QTest::newRow("check box, unchecked") << "check" << false;
    QTest::newRow("check box, checked") << "check" << true;
    QTest::newRow("combo box") << "combo" << false;
    QTest::newRow("push button") << "push" << false;
}

// Two like controls under the style sheet, one disabled: they must not look
// the same (for switches and check boxes: their indicators, the text being
// greyed already).
void TestResources::disabledControlsAreGreyed()
{
    QFETCH(QString, kind);
    QFETCH(bool, checked);

    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    // Builds one control of the row's kind at a fixed 160x32, so the enabled and disabled grabs
    // come out the same size. Adding it to the layout puts it in the dialog.
    const auto make = [&]() -> QWidget* {
        QWidget* w = nullptr;
        if (kind == QLatin1String("radio")) {
            auto* b = new QRadioButton(QStringLiteral("所有资源"));
            // Without this, the two radio buttons would be exclusive, and checking the second
            // would uncheck the first, so the pair would no longer share a state.
            b->setAutoExclusive(false);
            b->setChecked(checked);
            w = b;
        } else if (kind == QLatin1String("check")) {
            auto* b = new QCheckBox(QStringLiteral("视频输出"));
            b->setChecked(checked);
            w = b;
        } else if (kind == QLatin1String("combo")) {
            auto* c = new QComboBox;
            c->addItems({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
            w = c;
        } else {
            w = new QPushButton(QStringLiteral("确认"));
        }
        w->setFixedSize(160, 32);
        layout->addWidget(w);
        return w;
    };
    QWidget* enabled = make();
    QWidget* disabled = make();
    disabled->setEnabled(false);
    dialog.setStyleSheet(TessafoldManage::getInstance()->m_styleSheet);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // Switches and check boxes are compared only on their indicator, cropped out of the grab. Push
    // buttons, and anything that is not a QAbstractButton (the combo box), are compared on the
    // whole grab.
    const auto look = [&kind](QWidget* w) {
        const QImage shot = w->grab().toImage();
        auto* button = qobject_cast<QAbstractButton*>(w);
        if (!button || kind == QLatin1String("push"))
            return shot;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect indicator = button->style()->subElementRect(
            kind == QLatin1String("radio") ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option,
            button);
        // subElementRect is in logical pixels, while the grab is in device pixels. With a ratio of
        // 2, an indicator at (2,8) sized 16x16 is copied from (4,16) at 32x32.
        return shot.copy(QRect(indicator.topLeft() * shot.devicePixelRatio(), indicator.size() * shot.devicePixelRatio()));
    };
    const QImage a = look(enabled);
    const QImage b = look(disabled);
    // Sizes must match for the comparison to mean anything. With unequal sizes, a != b would hold
    // trivially.
    QVERIFY(!a.isNull() && a.size() == b.size());
    QVERIFY2(a != b, qPrintable(kind));
}

// The family names the forms ask for; each must resolve through the aliases.
void TestResources::fontFamiliesReachTheChineseFont_data()
{
    QTest::addColumn<QString>("family");
    QTest::newRow("regular") << QStringLiteral("微软雅黑");
    QTest::newRow("light") << QStringLiteral("微软雅黑 Light");
    // The navigation list and tree, and the step progress bar.
    QTest::newRow("navigation") << QStringLiteral("Microsoft Yahei");
    QTest::newRow("steps") << QStringLiteral("SimSun");
}

void TestResources::fontFamiliesReachTheChineseFont()
{
    QFETCH(QString, family);
    // Installs the alias table before any font is resolved. It is called on every row and must
    // report success each time.
    QVERIFY(FontAliases::install());
    const QFont font(family, 10);
    // QFontInfo reports the family actually matched, not the family that was requested.
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("WenQuanYi Micro Hei"));
    // "设备管理" without falling back to another font.
    QVERIFY(QFontMetrics(font).inFont(QChar(0x8BBE)));
    // inFont checks the glyph in the matched font itself, so success does not depend on a fallback
    // font.
    QVERIFY(QFontMetrics(font).inFont(QChar(0x7BA1)));
}

VELMORANT_WIDGET_TEST_MAIN(TestResources)
#include "tst_bundles.moc"
