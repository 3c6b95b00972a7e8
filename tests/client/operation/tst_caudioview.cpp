// The audio tile: the wheel over its slider, the value tip while held, the
// context menu at the cursor, drops of known and unknown signals, and the
// font fitted to the tile.

#include "operation/caudioview.h"

#include "widgets/elidedlabel.h"

#include "messageboxrecorder.h"
#include "widgettest.h"

#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <cstring>
#include <memory>

using namespace ClientLib;

namespace {

// Sends a drag-enter carrying the text to the target's centre, and sends the drop only if the
// enter was accepted, as a real drag would. A true result means only that the enter was taken. The
// drop tests find out what the drop did from the tile's signal and the recorded message boxes.
bool dropText(QWidget* target, const QString& text)
{
    // Both events point at this stack object. sendEvent delivers them before returning, so it
    // outlives both.
    QMimeData mime;
    mime.setText(text);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &dropped);
    return true;
}

} // namespace

class TestAudioView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsEmpty();
    void wheelChangesNothing();
    void valueTipWhileHeld();
    void menuOpensAtTheCursor();
    void drops_data();
    void drops();
    void fontFit_data();
    void fontFit();
    void resizeAfterClearAllShowsNoChannel();
    void resizedWhileHidden();

private:
    // Collects the message boxes raised during a test, each with a title, a text and its buttons,
    // for the drop tests to read. It is made first in init() and reset last in cleanup().
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    // The page holds tiles in a grid that may make them smaller than their
    // form's minimum; a host without a layout lets a test do the same.
    std::unique_ptr<QWidget> m_host;
    // Owned by m_host as its Qt child, so resetting the host in cleanup() deletes the tile too;
    // nothing else deletes it.
    CAudioView* m_tile = nullptr;
    QVector<SIGNAL_RESOURCE*> m_signals;
    // m_signals holds this member's address, so the list stays valid for the whole test. init()
    // gives it a fresh id every time.
    SIGNAL_RESOURCE m_microphone;
};

void TestAudioView::init()
{
    m_boxes = std::make_unique<MessageBoxRecorder>();
    m_host = std::make_unique<QWidget>();
    // Larger than any size fontFit() gives the tile (at most 400 × 300), so the tile can take each
    // of them inside the host.
    m_host->resize(500, 400);
    m_tile = new CAudioView(m_host.get());
    // The same 173 × 125 is used by the "200 characters" row of fontFit().
    m_tile->resize(173, 125);
    m_microphone.id = QUuid::createUuid();
    m_microphone.name = QStringLiteral("会议麦克风");
    m_microphone.signalType = SIGTYPE_AUDIO;
    m_signals = {&m_microphone};
}

void TestAudioView::cleanup()
{
    // The host, and with it the tile, goes before the recorder.
    m_host.reset();
    m_boxes.reset();
}

void TestAudioView::startsEmpty()
{
    // Before any info the channel reads -1, the play button is checked, the slider tops out at 100
    // and the icon is 50 × 50.
    QCOMPARE(m_tile->channel(), -1);
    QVERIFY(m_tile->m_playBtn->isChecked());
    QCOMPARE(m_tile->m_slider->maximum(), 100);
    QCOMPARE(m_tile->m_playBtn->iconSize(), QSize(50, 50));
    // The tile is filled and moved off its defaults so that the checks after clearInput() can tell
    // what it resets. Only the input name is emptied; output and channel stay, the slider returns
    // to 0 and play is checked again.
    m_tile->setAudioInfo(QStringLiteral("会议麦克风"), QStringLiteral("会议室音箱"), 2);
    m_tile->m_slider->setValue(40);
    m_tile->m_playBtn->setChecked(false);
    m_tile->clearInput();
    QCOMPARE(m_tile->inputName(), QString());
    QCOMPARE(field<QLabel>(m_tile, "label_Input")->text(), QString());
    QCOMPARE(field<QLabel>(m_tile, "label_Output")->text(), QStringLiteral("会议室音箱"));
    QCOMPARE(field<QLabel>(m_tile, "label_Chn")->text(), QStringLiteral("2"));
    QCOMPARE(m_tile->m_slider->value(), 0);
    QVERIFY(m_tile->m_playBtn->isChecked());
}

void TestAudioView::wheelChangesNothing()
{
    m_host->show();
    QSlider* slider = m_tile->m_slider;
    // The form gives the slider no steps, which alone would make a wheel
    // turn move nothing; with steps it is the tile that keeps the wheel off.
    slider->setSingleStep(1);
    slider->setPageStep(10);
    // With both steps set, one wheel notch (delta 120) would move the value away from 30. Finding
    // 30 afterwards shows the tile swallowed the event.
    slider->setValue(30);
    const QPoint at = slider->rect().center();
    QWheelEvent wheel(at, slider->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(slider, &wheel);
    QCOMPARE(slider->value(), 30);
}

void TestAudioView::valueTipWhileHeld()
{
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    QSlider* slider = m_tile->m_slider;
    slider->setValue(10); // not held: no tip
    QVERIFY(!QToolTip::isVisible());
    // Marks the slider as held without a mouse. The value change that follows must bring up a tip
    // reading its value, and QTRY gives the tip time to appear.
    slider->setSliderDown(true);
    slider->setValue(33);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("33"));
    slider->setSliderDown(false);
    // Hides the tip so it does not carry into the next test.
    QToolTip::hideText();
}

void TestAudioView::menuOpensAtTheCursor()
{
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    // The position is read back rather than assumed, because the platform may place the cursor
    // elsewhere. The menu is compared against what QCursor::pos() reports.
    QCursor::setPos(m_tile->mapToGlobal(QPoint(60, 40)));
    const QPoint cursor = QCursor::pos();
    QSignalSpy closes(m_tile, &CAudioView::clickClose);
    QPoint shownAt;
    QString entry;
    // The checks right after the emit expect these captures already made, so this timer must fire
    // while the menu is still open inside that emit. It records the menu's position and first
    // entry, triggers the entry and closes the menu.
    QTimer::singleShot(0, this, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        shownAt = menu->pos();
        entry = menu->actions().value(0) ? menu->actions().first()->text() : QString();
        menu->actions().first()->trigger();
        menu->close();
    });
    // As from the keyboard: the point given is not where the menu goes.
    emit m_tile->customContextMenuRequested(QPoint(0, 0));
    QCOMPARE(entry, QStringLiteral("关闭音频"));
    QCOMPARE(shownAt, cursor);
    // Triggering the first entry emits clickClose exactly once.
    QCOMPARE(closes.count(), 1);
}

void TestAudioView::drops_data()
{
    QTest::addColumn<bool>("withList");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("known");

    // An empty text column means the microphone's own id is dropped (see the dropText call). "not
    // an id" drops the signal's name instead. "no signal list" drops the right id, but
    // setSignalList() is never called.
    QTest::addRow("known") << true << QString() << true;
    QTest::addRow("unknown id") << true << QUuid::createUuid().toString() << false;
    QTest::addRow("not an id") << true << QStringLiteral("会议麦克风") << false;
    QTest::addRow("no signal list") << false << QString() << false;
}

void TestAudioView::drops()
{
    QFETCH(bool, withList);
    QFETCH(QString, text);
    QFETCH(bool, known);
    if (withList)
        m_tile->setSignalList(&m_signals);
    // dropSignal carries the dropped signal's QUuid as its first argument.
    QSignalSpy dropped(m_tile, &CAudioView::dropSignal);
    QVERIFY(dropText(m_tile, text.isEmpty() ? m_microphone.id.toString() : text));
    if (known) {
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(dropped.first().first().value<QUuid>(), m_microphone.id);
        QVERIFY(m_boxes->boxes.isEmpty());
    } else {
        QCOMPARE(dropped.count(), 0);
        QCOMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("提示"));
        QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("操作失败"));
        QCOMPARE(MessageBoxRecorder::buttonTexts(m_boxes->boxes.first()), QStringList{"是(Y)"});
    }
}

void TestAudioView::fontFit_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("input");
    QTest::addColumn<double>("points"); // 0: fitted below the first size

    // The expected size is 0.08 of the tile's height, for example 150 → 12 points and 200 → 16
    // points.
    QTest::addRow("empty name") << QSize(200, 150) << QString() << 0.08 * 150;
    QTest::addRow("short name") << QSize(300, 200) << QStringLiteral("麦") << 0.08 * 200;
    // Below the smallest readable size from the start: kept, not stepped.
    QTest::addRow("long name, tiny tile") << QSize(80, 60)
                                          << QStringLiteral("一个非常非常非常非常非常非常长的信号源名字") << 0.08 * 60;
    QTest::addRow("200 characters") << QSize(173, 125) << QStringLiteral("会议室主席台无线麦克风 A 通道 ").repeated(20).left(200)
                                    << 8.0; // the labels' size in the form
    // Here the tile starts at 0.08 × 300 = 24 points, but the name is too wide, so only the range
    // and the fit are checked.
    QTest::addRow("long name") << QSize(400, 300) << QStringLiteral("一个非常非常非常长的信号源名字") << 0.0;
}

void TestAudioView::fontFit()
{
    QFETCH(QSize, size);
    QFETCH(QString, input);
    QFETCH(double, points);
    m_tile->setAudioInfo(input, QStringLiteral("会议室音箱"), 2);
    m_host->show();
    m_tile->resize(size);
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    // Waits until the resize has taken effect after the show, since the fitting follows the tile's
    // real size.
    QTRY_COMPARE(m_tile->size(), size);
    auto* label = field<QLabel>(m_tile, "label_Input");
    const double got = label->font().pointSizeF();
    // All six labels must share the input label's fitted size.
    for (const char* name : {"label_3", "label_5", "label_Chn", "label_7", "label_Output"})
        QCOMPARE(field<QLabel>(m_tile, name)->font().pointSizeF(), got);
    if (points > 0) {
        QVERIFY2(qAbs(got - points) < 0.01, qPrintable(QString::number(got)));
    } else {
        QVERIFY(got < 0.08 * 300 && got >= CAudioView::MinimumFontSize);
        // The whole name must fit the label's width at the chosen size.
        QVERIFY(QFontMetrics(label->font()).horizontalAdvance(input) <= label->width());
    }
    // What does not fit is cut with an ellipsis, whole as the tool tip.
    auto* elided = field<ElidedLabel>(m_tile, "label_Input");
    // text() and the tool tip keep the full name, whatever is shown.
    QCOMPARE(elided->text(), input);
    QCOMPARE(elided->toolTip(), input);
    // A name wider than the label is shown ending in U+2026; otherwise it is shown unchanged.
    if (QFontMetrics(label->font()).horizontalAdvance(input) > label->width())
        QVERIFY(elided->shownText().endsWith(QChar(0x2026)));
    else
        QCOMPARE(elided->shownText(), input);
}

void TestAudioView::resizeAfterClearAllShowsNoChannel()
{
    m_tile->setAudioInfo(QStringLiteral("会议麦克风"), QStringLiteral("会议室音箱"), 2);
    // clearAll() leaves the channel label empty. The later check shows that a resize after it
    // rewrites the label as -1.
    m_tile->clearAll();
    QCOMPARE(field<QLabel>(m_tile, "label_Chn")->text(), QString());
    m_host->show();
    m_tile->resize(220, 160);
    QTRY_COMPARE(field<QLabel>(m_tile, "label_Chn")->text(), QStringLiteral("-1"));
}

void TestAudioView::resizedWhileHidden()
{
    // As on the page, whose audio tab is not the current one: the tile is
    // filled and sized while its window is hidden, then shown.
    m_tile->setAudioInfo(QStringLiteral("背景音乐"), QStringLiteral("走廊广播"), 3);
    // Filled and sized while the window is hidden. The check after showing expects 0.08 × 95 = 7.6
    // points, so a fit made while hidden is not lost.
    m_tile->resize(155, 95);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    auto* input = field<QLabel>(m_tile, "label_Input");
    QVERIFY2(qAbs(input->font().pointSizeF() - 0.08 * 95) < 0.01, qPrintable(QString::number(input->font().pointSizeF())));
    QCOMPARE(input->text(), QStringLiteral("背景音乐"));
    QCOMPARE(field<QLabel>(m_tile, "label_Output")->text(), QStringLiteral("走廊广播"));
}

VELMORANT_WIDGET_TEST_MAIN(TestAudioView)
#include "tst_caudioview.moc"
