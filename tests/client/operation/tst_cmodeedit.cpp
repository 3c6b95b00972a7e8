// The scene-mode editor: its rows, ticking by a click anywhere on a row or
// on the box, what OK hands on, the empty name, and leaving without OK.

#include "operation/cmodeedit.h"

#include "messageboxrecorder.h"
#include "widgettest.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTableWidget>

#include <memory>

namespace {

// Sends the whole string as the text of a single key click with no real key, so blanks and U+3000
// arrive just as given.
void type(QWidget* target, const QString& text)
{
    QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, text, Qt::NoModifier);
}

} // namespace

class TestModeEdit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rows();
    void okWithEveryRowTicked();
    void clicksTickAndUntick();
    void okWithNothingTicked();
    void emptyName_data();
    void emptyName();
    void leavingWithoutOk_data();
    void leavingWithoutOk();
    void noRows();
    void windowOfADeletedSignal();

private:
    void clickRow(QTableWidget* table, int row, int column);
    QTableWidget* videoList() const { return field<QTableWidget>(m_editor.get(), "VideoList"); }
    QTableWidget* audioList() const { return field<QTableWidget>(m_editor.get(), "AudioList"); }

    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<CModeEdit> m_editor;
};

void TestModeEdit::init()
{
    m_boxes = std::make_unique<MessageBoxRecorder>();
    auto* windows = new QVector<WINDOW_DESC>;
    // The first field is the id a row stores under Qt::UserRole and that OK sends. The third is
    // the geometry text shown as the tool tip of column 1.
    windows->append({7, QStringLiteral("东门摄像机"), QStringLiteral("(x:0,y:0,width:1920,height:1080)"), 5});
    windows->append({3, QStringLiteral("主席台电脑"), QStringLiteral("(x:1920,y:0,width:1920,height:1080)"), 1});
    auto* audios = new QVector<AUDIO_DESC>;
    audios->append({1, QStringLiteral("大厅广播"), QStringLiteral("背景音乐")});
    // The second field is shown as "[输出]…" in column 0 and the third as "[输入]…" in column 1.
    audios->append({2, QStringLiteral("会议室音箱"), QStringLiteral("会议麦克风")});
    m_editor = std::make_unique<CModeEdit>(windows, audios, nullptr);
    m_editor->setModal(false);
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
}

void TestModeEdit::cleanup()
{
    m_editor.reset();
    m_boxes.reset();
}

void TestModeEdit::clickRow(QTableWidget* table, int row, int column)
{
    // Clicks the centre of the cell's rectangle on the viewport, which is where an item view
    // receives mouse presses.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(row, column)).center());
}

void TestModeEdit::rows()
{
    QCOMPARE(m_editor->windowTitle(), QStringLiteral("模式编辑"));
    QCOMPARE(m_editor->size(), QSize(530, 465));
    QCOMPARE(videoList()->rowCount(), 2);
    QCOMPARE(videoList()->item(1, 0)->text(), QStringLiteral("主席台电脑"));
    QCOMPARE(videoList()->item(1, 0)->data(Qt::UserRole).toInt(), 3);
    QCOMPARE(videoList()->item(1, 1)->toolTip(), QStringLiteral("(x:1920,y:0,width:1920,height:1080)"));
    QCOMPARE(audioList()->item(1, 0)->text(), QStringLiteral("[输出]会议室音箱"));
    QCOMPARE(audioList()->item(1, 1)->text(), QStringLiteral("[输入]会议麦克风"));
    QCOMPARE(audioList()->item(1, 0)->data(Qt::UserRole).toInt(), 2);
    // Neither table allows selection, and every row begins ticked.
    for (QTableWidget* table : {videoList(), audioList()}) {
        QCOMPARE(table->selectionMode(), QAbstractItemView::NoSelection);
        for (int row = 0; row < table->rowCount(); ++row)
            QCOMPARE(table->item(row, 0)->checkState(), Qt::Checked);
    }
}

void TestModeEdit::okWithEveryRowTicked()
{
    QSignalSpy sent(m_editor.get(), &CModeEdit::sendModeInfo);
    type(field<QLineEdit>(m_editor.get(), "lineEdit"), QStringLiteral(" 夜间 "));
    QTest::mouseClick(field<QPushButton>(m_editor.get(), "pushButton_OK"), Qt::LeftButton);
    QCOMPARE(sent.count(), 1);
    // The ids come in row order: windows 7 then 3, audios 1 then 2.
    QCOMPARE(sent.first().at(0).value<QList<int>>(), (QList<int>{7, 3}));
    QCOMPARE(sent.first().at(1).value<QList<int>>(), (QList<int>{1, 2}));
    QCOMPARE(sent.first().at(2).toString(), QStringLiteral("夜间")); // without the blanks around it
    // A successful OK hides the dialog.
    QVERIFY(!m_editor->isVisible());
}

void TestModeEdit::clicksTickAndUntick()
{
    QSignalSpy sent(m_editor.get(), &CModeEdit::sendModeInfo);
    // A click on the text in column 1 flips the box in column 0; a second click flips it back.
    clickRow(videoList(), 0, 1); // the text of the row
    QCOMPARE(videoList()->item(0, 0)->checkState(), Qt::Unchecked);
    clickRow(videoList(), 0, 1);
    QCOMPARE(videoList()->item(0, 0)->checkState(), Qt::Checked);

    // On the box itself: one flip, not two.
    QStyleOptionViewItem option;
    option.initFrom(audioList());
    option.rect = audioList()->visualItemRect(audioList()->item(0, 0));
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    const QRect box = audioList()->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, audioList());
    QTest::mouseClick(audioList()->viewport(), Qt::LeftButton, {}, box.center());
    QCOMPARE(audioList()->item(0, 0)->checkState(), Qt::Unchecked);

    type(field<QLineEdit>(m_editor.get(), "lineEdit"), QStringLiteral("会议"));
    QTest::mouseClick(field<QPushButton>(m_editor.get(), "pushButton_OK"), Qt::LeftButton);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.first().at(0).value<QList<int>>(), (QList<int>{7, 3}));
    // Audio row 0 (id 1) was unticked, so only id 2 is left.
    QCOMPARE(sent.first().at(1).value<QList<int>>(), QList<int>{2});
}

void TestModeEdit::okWithNothingTicked()
{
    QSignalSpy sent(m_editor.get(), &CModeEdit::sendModeInfo);
    // Every row starts ticked, so one click on each row's text unticks them all.
    for (QTableWidget* table : {videoList(), audioList()})
        for (int row = 0; row < table->rowCount(); ++row)
            clickRow(table, row, 1);
    type(field<QLineEdit>(m_editor.get(), "lineEdit"), QStringLiteral("空"));
    // Return only reaches the line edit once the dialog is the active window.
    QApplication::setActiveWindow(m_editor.get());
    QVERIFY(QTest::qWaitForWindowActive(m_editor.get()));
    QTest::keyClick(field<QLineEdit>(m_editor.get(), "lineEdit"), Qt::Key_Return); // Return is OK
    QTRY_COMPARE(sent.count(), 1);
    // Empty lists are still sent; only the name is required.
    QVERIFY(sent.first().at(0).value<QList<int>>().isEmpty());
    QVERIFY(sent.first().at(1).value<QList<int>>().isEmpty());
}

void TestModeEdit::emptyName_data()
{
    QTest::addColumn<QString>("typed");
    // The three rows are: no text at all, ASCII blanks, and the ideographic space U+3000. Each
    // counts as an empty name.
    QTest::newRow("nothing") << QString();
    QTest::newRow("blanks") << QStringLiteral("   ");
    QTest::newRow("a full-width blank") << QStringLiteral("\u3000");
}

void TestModeEdit::emptyName()
{
    QFETCH(QString, typed);
    QSignalSpy sent(m_editor.get(), &CModeEdit::sendModeInfo);
    type(field<QLineEdit>(m_editor.get(), "lineEdit"), typed);
    QTest::mouseClick(field<QPushButton>(m_editor.get(), "pushButton_OK"), Qt::LeftButton);
    // A refused name sends nothing, raises one box, and leaves the dialog open.
    QCOMPARE(sent.count(), 0);
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("提示"));
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("输入不能为空！"));
    QVERIFY(m_editor->isVisible());
}

void TestModeEdit::leavingWithoutOk_data()
{
    QTest::addColumn<int>("how");
    // Row 0 clicks Cancel; row 1 calls close(), as the title-bar button does.
    QTest::addRow("取消") << 0;
    QTest::addRow("close button") << 1;
}

void TestModeEdit::leavingWithoutOk()
{
    QFETCH(int, how);
    QSignalSpy sent(m_editor.get(), &CModeEdit::sendModeInfo);
    QSignalSpy finished(m_editor.get(), &QDialog::finished);
    type(field<QLineEdit>(m_editor.get(), "lineEdit"), QStringLiteral("不要"));
    if (how == 0)
        QTest::mouseClick(field<QPushButton>(m_editor.get(), "pushButton_Cancel"), Qt::LeftButton);
    else
        m_editor->close();
    // Either way the dialog finishes once and sends nothing, even though a name was typed.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(sent.count(), 0);
}

void TestModeEdit::noRows()
{
    // With no windows and no audios both tables are empty, yet OK with a name still sends once.
    m_editor = std::make_unique<CModeEdit>(new QVector<WINDOW_DESC>, new QVector<AUDIO_DESC>, nullptr);
    m_editor->show();
    QSignalSpy sent(m_editor.get(), &CModeEdit::sendModeInfo);
    QCOMPARE(videoList()->rowCount(), 0);
    QCOMPARE(audioList()->rowCount(), 0);
    type(field<QLineEdit>(m_editor.get(), "lineEdit"), QStringLiteral("空墙"));
    QTest::mouseClick(field<QPushButton>(m_editor.get(), "pushButton_OK"), Qt::LeftButton);
    QCOMPARE(sent.count(), 1);
}

void TestModeEdit::windowOfADeletedSignal()
{
    auto* windows = new QVector<WINDOW_DESC>;
    windows->append({7, QStringLiteral("东门摄像机"), QStringLiteral("(x:0,y:0,width:1920,height:1080)"), 5});
    // A window whose source was deleted and whose name is blank. It is appended once as is, then
    // again with id 4 and a name.
    WINDOW_DESC gone{3, QString(), QStringLiteral("(x:1920,y:0,width:1920,height:1080)"), 1};
    gone.sourceDeleted = true;
    windows->append(gone);
    gone.winId = 4;
    gone.name = QStringLiteral("调度台抓屏"); // the name it had when the window was shown
    windows->append(gone);
    m_editor = std::make_unique<CModeEdit>(windows, new QVector<AUDIO_DESC>, nullptr);
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    // With no name the row shows only the marker, as both text and tool tip; with a name the
    // marker comes before it.
    QCOMPARE(videoList()->item(1, 0)->text(), QStringLiteral("[已删除信号]"));
    QCOMPARE(videoList()->item(1, 0)->toolTip(), QStringLiteral("[已删除信号]"));
    QCOMPARE(videoList()->item(2, 0)->text(), QStringLiteral("[已删除信号]调度台抓屏"));
    QCOMPARE(videoList()->item(0, 0)->checkState(), Qt::Checked);
    // Rows of deleted sources start unticked, unlike the rest.
    QCOMPARE(videoList()->item(1, 0)->checkState(), Qt::Unchecked);
    QCOMPARE(videoList()->item(2, 0)->checkState(), Qt::Unchecked);

    // Left out unless ticked.
    QSignalSpy sent(m_editor.get(), &CModeEdit::sendModeInfo);
    // Ticks row 2 through its text. Row 1 stays unticked, so the ids sent are 7 and 4, without 3.
    clickRow(videoList(), 2, 1);
    type(field<QLineEdit>(m_editor.get(), "lineEdit"), QStringLiteral("夜间"));
    QTest::mouseClick(field<QPushButton>(m_editor.get(), "pushButton_OK"), Qt::LeftButton);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.first().at(0).value<QList<int>>(), (QList<int>{7, 4}));
}

VELMORANT_WIDGET_TEST_MAIN(TestModeEdit)
#include "tst_cmodeedit.moc"
