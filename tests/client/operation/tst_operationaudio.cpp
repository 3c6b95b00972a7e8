// The operation screen's audio strip and scene modes against the simulated
// installation of the demo seed: the channel list built from the devices'
// channel bytes (well-formed and damaged), paging, the 200 ms refresh, the
// tiles' drops, sound button, slider and "关闭音频" as the data server
// receives them, and saving, replacing, deleting and recalling modes as the
// data server and the wall controller receive them.

#include "operation/caudioview.h"
#include "operation/cmodeedit.h"
#include "operation/coptinterface.h"
#include "operation/wallpanel.h"
#include "operationpagefixture.h"
#include "widgets/elidedlabel.h"

#include "messageboxrecorder.h"
#include "widgettest.h"

#include "simaddress.h"
#include "simbytes.h"
#include "simdataserver.h"
#include "siminstallation.h"
#include "simpreviewnode.h"
#include "simwallcontroller.h"

#include <QApplication>
#include <QDropEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <memory>

using namespace ClientLib;

namespace {

// Ids that requests and stored modes are compared against. All but kDhdSilent are expected to be
// in the demo seed; kDhdSilent is added by initTestCase.
const QUuid kAdmin("{6f1c1a52-3b0e-4c1e-9d7a-1b2c3d4e5f60}");
const QUuid kCommandWall("{b7e626b6-7b91-5c5b-8070-e5efbc509fdb}"); // 指挥中心大屏
const QUuid kDailyMode("{317e0e7f-1cfb-5f26-b4b8-af9a6057a6f5}");   // 日常监控
const QUuid kMicrophone("{c1080b95-5f55-548f-80e2-29924fe098a7}");  // 会议麦克风
const QUuid kMusic("{da453dd8-0067-5d39-aea9-4d2a13e41a0c}");       // 背景音乐
const QUuid kPodium("{db8254a4-6c14-59c5-8be2-eabb8e75117d}");      // 主席台电脑
const QUuid kDhdSilent("{5d0c3f8e-2b71-4c55-9a0e-7e1f2a3b4c5d}");   // added: DHD without audio
const QUuid kDispatch("{8c7fba4c-6027-5540-8ce9-0f8d2c7f4002}");    // 调度台抓屏

// Builds a device entry with a new random id on each call and one channel per number, in the order
// given and named after that number. channelPages passes unsorted numbers to show that the page
// sorts them.
QJsonObject device(const QString& name, int type, const QList<int>& channels)
{
    QJsonArray list;
    for (int c : channels)
        list.append(QJsonObject{{"name", QStringLiteral("通道%1").arg(c)}, {"number", c}});
    return QJsonObject{{"id", QUuid::createUuid().toString()}, {"name", name}, {"ip", "127.0.0.46"},
                       {"type", type}, {"channels", list}};
}

struct OpenRequest {
    QUuid signalId;
    QUuid userId;
    qint32 channel = 0;
    qint32 param = 0;
};

// Reads an open request by fixed offsets: signal id at byte 0, user id at 16, then channel and
// parameter as 32-bit words at 32 and 36.
OpenRequest openRequest(const QByteArray& payload)
{
    return {SimBytes::uuid(payload, 0), SimBytes::uuid(payload, 16), qint32(SimBytes::u32(payload, 32)),
            qint32(SimBytes::u32(payload, 36))};
}

// The rectangle of a slider's handle, as the style draws it.
QRect handleRect(QSlider* slider)
{
    // Fills the option from the slider's own state so that the centre of the returned rectangle
    // lies on the handle, and a press there sets isSliderDown.
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.orientation = slider->orientation();
    opt.minimum = slider->minimum();
    opt.maximum = slider->maximum();
    opt.sliderPosition = slider->sliderPosition();
    opt.sliderValue = slider->value();
    // The style draws a vertical slider with its values growing upward, so its option is upside
    // down unless the appearance is inverted.
    opt.upsideDown = slider->orientation() == Qt::Vertical ? !slider->invertedAppearance()
                                                           : slider->invertedAppearance();
    opt.subControls = QStyle::SC_All;
    return slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
}

// Text as an input method commits it (key clicks carry only ASCII).
void type(QWidget* target, const QString& text)
{
    // Key_unknown with text sends the whole string as one key event, so Chinese mode names reach
    // the line edit.
    QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, text, Qt::NoModifier);
}

// Delivers the drag straight to the tile's centre, outside the platform's drag loop. The enter
// comes before the drop, as in a real drag. The events are sent synchronously, so the mime data on
// the stack outlives both.
void drop(QWidget* target, const QString& text)
{
    QMimeData mime;
    mime.setText(text);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &dropped);
}

} // namespace

// The fixture is inherited privately and supplies the installation, the page (m_page), the
// simulated data server (m_server) and the message-box recorder (m_boxes) that every test uses.
class TestOperationAudio : public QObject, private OperationPageFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void channelPages_data();
    void channelPages();
    void damagedChannelBytes_data();
    void damagedChannelBytes();
    void parameterShownAndToggled_data();
    void parameterShownAndToggled();
    void sliderUntouchedAt120SendsNothing();
    void sliderMovedSendsTheVolume();
    void refreshClearsARemovedRoute();
    void heldSliderIsNotOverwritten();
    void timerStopsWhenHiddenAndWhenDown();
    void drops_data();
    void drops();
    void muteWithoutRoute();
    void closeWithAndWithoutRoute();
    void refusals_data();
    void refusals();
    void longSourceNameKeepsTheStrip();

    void saveWithRowsUnticked();
    void saveRefused();
    void windowsOfDeletedSignals_data();
    void windowsOfDeletedSignals();
    void routeOfADeletedSignal();
    void replaceStoresEveryWindowAndRoute();
    void deleteAsksFirst();
    void hiddenModeIsNotActedOn_data();
    void hiddenModeIsNotActedOn();
    void recall();
    void recallOfAVanishedModeClosesNothing();
    void recallWithAMissingSignalAndARefusedOpen_data();
    void recallWithAMissingSignalAndARefusedOpen();
    void recallStopsAtARefusedRoute_data();
    void recallStopsAtARefusedRoute();

private:
    // The demo resources with the microphone alone routed, to channel 2 at `param`.
    QJsonObject withMicrophoneRoute(int param) const;
    // The demo resources with 日常监控 changed by `edit`.
    QJsonObject withDailyMode(const std::function<void(QJsonObject&)>& edit) const;
    // The demo resources with the signal list changed by `edit`.
    QJsonObject withSignals(const std::function<void(QJsonArray&)>& edit) const;
    void showAudioTab();
    void chooseCommandWall();
    void showModeTab();

    // A page has seven tiles, named viewAudio0 to viewAudio6.
    CAudioView* audioTile(int i) const
    {
        return field<CAudioView>(m_page.get(), qPrintable(QStringLiteral("viewAudio%1").arg(i)));
    }
    // "channel:input:on|off:volume" of each tile, "-" for a hidden one.
    QStringList tiles() const;
    // Channel number of each of the seven tiles, "-" for a hidden one.
    QStringList channelsOfPage() const;
    // Where the seven tiles lie, once the layouts have caught up.
    QList<QRect> tilePlaces() const;
    // The payloads of the data server's requests with the given command number, in the order they
    // arrived.
    QList<QByteArray> payloads(quint32 command) const;
    QTableWidget* modeTable() const { return field<QTableWidget>(m_page.get(), "tableWidget_Pattern"); }
    // The first cell whose text matches exactly, or null when no mode has that name.
    QTableWidgetItem* modeRow(const QString& name) const;
    // Runs `act` on the editor once it is open (it runs modal), then
    // clicks the button.
    void onEditor(const std::function<void(CModeEdit*)>& act);
    void clickPlay(int tile) { QTest::mouseClick(audioTile(tile)->m_playBtn, Qt::LeftButton); }

};

// The wait scale is set once for the whole case and put back to 1 in cleanupTestCase.
void TestOperationAudio::initTestCase()
{
    // The simulated server shares its thread with the preview nodes' frames:
    // on a busy machine its answers come late.
    TessafoldManage::setServerWaitScaleForTest(10);
    // A DHD source whose block says it carries no audio.
    startInstallation([](QJsonObject& seed) {
        // QJsonObject and QJsonArray are value types, so each level is copied out, changed and
        // written back into its parent, ending with the seed itself.
        QJsonObject resources = seed.value(QStringLiteral("resources")).toObject();
        QJsonArray signalList = resources.value(QStringLiteral("signals")).toArray();
        // The first seeded signal is copied under a new id and name, with its audio flag cleared.
        QJsonObject silent = signalList.at(0).toObject();
        silent.insert(QStringLiteral("id"), kDhdSilent.toString());
        silent.insert(QStringLiteral("name"), QStringLiteral("无声电脑"));
        silent.insert(QStringLiteral("audio"), false);
        signalList.append(silent);
        resources.insert(QStringLiteral("signals"), signalList);
        seed.insert(QStringLiteral("resources"), resources);
    });
}

void TestOperationAudio::init()
{
    // Each test starts from a reset installation, and cleanup drops the page, so every test builds
    // and shows its own page.
    resetInstallation();
}

void TestOperationAudio::cleanup()
{
    dropPage();
}

void TestOperationAudio::cleanupTestCase()
{
    stopInstallation();
    TessafoldManage::setServerWaitScaleForTest(1);
}

// Replaces the whole audioRoutes list, so the seed's route on channel 1 is gone.
// refreshClearsARemovedRoute depends on that.
QJsonObject TestOperationAudio::withMicrophoneRoute(int param) const
{
    return demoResourcesWith(QStringLiteral("audioRoutes"),
                             {QJsonObject{{"signal", kMicrophone.toString()}, {"user", kAdmin.toString()},
                                          {"channel", 2}, {"param", param}}});
}

// Assumes the first seeded mode is 日常监控 and edits only that one.
QJsonObject TestOperationAudio::withDailyMode(const std::function<void(QJsonObject&)>& edit) const
{
    QJsonObject r = demoResources();
    QJsonArray modes = r.value(QStringLiteral("modes")).toArray();
    QJsonObject daily = modes.at(0).toObject();
    edit(daily);
    modes.replace(0, daily);
    r.insert(QStringLiteral("modes"), modes);
    return r;
}

// The edited list replaces the seed's signal list as a whole.
QJsonObject TestOperationAudio::withSignals(const std::function<void(QJsonArray&)>& edit) const
{
    QJsonArray signalList = demoResources().value(QStringLiteral("signals")).toArray();
    edit(signalList);
    return demoResourcesWith(QStringLiteral("signals"), signalList);
}

void TestOperationAudio::showAudioTab()
{
    // The audio strip lives on a tab of the preview widget; it is made current before its tiles
    // are read.
    auto* tabs = field<QTabWidget>(m_page.get(), "InputPreviewWidget");
    tabs->setCurrentWidget(field<QWidget>(m_page.get(), "tab_audio"));
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
}

void TestOperationAudio::chooseCommandWall()
{
    auto* tree = field<QTreeWidget>(m_page.get(), "treeWidget_SeatWall");
    // Finds the wall by its displayed name anywhere in the tree and opens it by emitting the
    // double-click signal directly rather than with the mouse.
    const QList<QTreeWidgetItem*> found = tree->findItems(QStringLiteral("指挥中心大屏"), Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY(!found.isEmpty());
    emit tree->itemDoubleClicked(found.first(), 0);
    // The page takes the wall after a round trip, so this polls until the current wall's id
    // matches.
    QTRY_COMPARE(m_page->currentWall() ? m_page->currentWall()->id : QUuid(), kCommandWall);
    QVector<WINDOW_DESC> rows;
    // Waits until the panel lists as many windows as the simulated controller holds. rows is
    // cleared before each poll so that every comparison sees a single fill.
    QTRY_VERIFY((rows.clear(), field<WallPanel>(m_page.get(), "widget")->windowDescriptions(rows), rows.size())
                == commandWallController()->windows().size());
}

void TestOperationAudio::showModeTab()
{
    auto* tabs = field<QTabWidget>(m_page.get(), "tabWidget_Opt");
    tabs->setCurrentWidget(field<QWidget>(m_page.get(), "tab_3"));
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
}

// Hidden tiles give "-", so a page with fewer channels shows where its list ends.
QStringList TestOperationAudio::tiles() const
{
    QStringList out;
    for (int i = 0; i < 7; ++i) {
        CAudioView* t = audioTile(i);
        if (t->isHidden()) {
            out << QStringLiteral("-");
            continue;
        }
        out << QStringLiteral("%1:%2:%3:%4")
                   .arg(t->channel())
                   .arg(t->inputName())
                   .arg(t->m_playBtn->isChecked() ? "on" : "off")
                   .arg(t->m_slider->value());
    }
    return out;
}

QStringList TestOperationAudio::channelsOfPage() const
{
    QStringList out;
    for (int i = 0; i < 7; ++i)
        out << (audioTile(i)->isHidden() ? QStringLiteral("-") : QString::number(audioTile(i)->channel()));
    return out;
}

QList<QRect> TestOperationAudio::tilePlaces() const
{
    // Two passes of the event loop let a layout request posted during the first pass be handled as
    // well before the geometries are read.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QList<QRect> out;
    for (int i = 0; i < 7; ++i)
        out << audioTile(i)->geometry();
    return out;
}

QList<QByteArray> TestOperationAudio::payloads(quint32 command) const
{
    QList<QByteArray> out;
    for (const SimRequest& r : m_server->requests(command))
        out.append(SimDataServer::payloadOf(r.frame));
    return out;
}

QTableWidgetItem* TestOperationAudio::modeRow(const QString& name) const
{
    // Exact match only: a search that merely contains the name does not count.
    const QList<QTableWidgetItem*> found = modeTable()->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

void TestOperationAudio::onEditor(const std::function<void(CModeEdit*)>& act)
{
    // The editor runs modal, so the click that opens it returns only after it closes. This 10 ms
    // timer, parented to the page, fires inside the modal loop and finds the visible editor among
    // the top-level widgets.
    auto* poll = new QTimer(m_page.get());
    connect(poll, &QTimer::timeout, poll, [poll, act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* editor = qobject_cast<CModeEdit*>(w);
            if (editor && editor->isVisible()) {
                // The timer stops and is released before act runs, so events that act processes
                // cannot run it a second time.
                poll->stop();
                poll->deleteLater();
                act(editor);
                return;
            }
        }
    });
    // If no editor ever appears, the timer keeps firing until the page is deleted. act has to
    // close the editor, or the click that opened it never returns.
    poll->start(10);
}

// ------------------------------------------------------------ channel list

void TestOperationAudio::channelPages_data()
{
    // A page showing no channel at all.
    const QStringList kNoTiles{"-", "-", "-", "-", "-", "-", "-"};
    QTest::addColumn<QJsonArray>("devices");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");

    // A device of type 2 adds no channels even though it lists two, so both pages are empty.
    QTest::addRow("no device") << QJsonArray{device("串口", 2, {1, 2})} << kNoTiles << kNoTiles;
    // Seven numbers given in reverse come out ascending and fill exactly one page, so the next
    // page is empty.
    QTest::addRow("seven") << QJsonArray{device("甲", 1, {7, 6, 5, 4, 3, 2, 1})}
                           << QStringList{"1", "2", "3", "4", "5", "6", "7"} << kNoTiles;
    // Channels from both devices are merged and sorted: 1 to 7 on the first page, 8 and 9 with
    // five hidden tiles on the second.
    QTest::addRow("nine over two devices")
        << QJsonArray{device("甲", 1, {9, 1, 2, 3}), device("乙", 1, {4, 5, 6, 7, 8})}
        << QStringList{"1", "2", "3", "4", "5", "6", "7"} << QStringList{"8", "9", "-", "-", "-", "-", "-"};
    // Number 3 on two devices is listed twice, not merged. With only one page, Next leaves that
    // page in place, so the second list equals the first.
    QTest::addRow("one number on two devices")
        << QJsonArray{device("甲", 1, {3, 1}), device("乙", 1, {3})} << QStringList{"1", "3", "3", "-", "-", "-", "-"}
        << QStringList{"1", "3", "3", "-", "-", "-", "-"};
}

void TestOperationAudio::channelPages()
{
    QFETCH(QJsonArray, devices);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    loadResources(demoResourcesWith(QStringLiteral("devices"), devices));
    showPage();
    showAudioTab();
    QCOMPARE(channelsOfPage(), first);
    // The refresh timer runs only when at least one channel is listed.
    const bool any = first.first() != QLatin1String("-");
    QCOMPARE(m_page->audioTimer()->isActive(), any);

    // Next and then Previous return to exactly the first page.
    QTest::mouseClick(field<QAbstractButton>(m_page.get(), "BTN_next1"), Qt::LeftButton);
    QCOMPARE(channelsOfPage(), second);
    QTest::mouseClick(field<QAbstractButton>(m_page.get(), "BTN_Previous1"), Qt::LeftButton);
    QCOMPARE(channelsOfPage(), first);
    // A page that shows fewer than seven keeps the hidden tiles' places.
    if (any)
        QCOMPARE(audioTile(0)->width(), audioTile(6)->width());
}

void TestOperationAudio::damagedChannelBytes_data()
{
    QTest::addColumn<QString>("ext");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("names");

    // [int32 n][n bytes of name][int32 channel], little-endian.
    const QString one = QStringLiteral("03000000e794b2" "01000000"); // "甲", 1
    const QString two = QStringLiteral("03000000e4b999" "02000000"); // "乙", 2
    // With the declared count equal to the entries present, both names are listed and no warning
    // is expected.
    QTest::addRow("well formed") << one + two << 2 << QStringList{"甲", "乙"};
    // A declared count of 200 with two entries lists the two and then warns that the data ended.
    QTest::addRow("count too high") << one + two << 200 << QStringList{"甲", "乙"};
    // The second entry's length runs past the data, so only the first entry is kept.
    QTest::addRow("length past the end") << one + QStringLiteral("ffff0000e4b999") << 2 << QStringList{"甲"};
    // A negative length is rejected like one that runs too long, keeping the first entry.
    QTest::addRow("negative length") << one + QStringLiteral("feffffffe4b999" "02000000") << 2 << QStringList{"甲"};
    // The second name is complete but its channel word is cut short, so that entry is dropped.
    QTest::addRow("missing channel word") << one + QStringLiteral("03000000e4b99902") << 2 << QStringList{"甲"};
    // Empty bytes list nothing. The condition below expects no warning for them even though the
    // declared count is 3.
    QTest::addRow("nothing") << QString() << 3 << QStringList();
}

void TestOperationAudio::damagedChannelBytes()
{
    QFETCH(QString, ext);
    QFETCH(int, count);
    QFETCH(QStringList, names);
    QJsonObject broken = device("坏设备", 1, {});
    broken.insert(QStringLiteral("extHex"), ext);
    broken.insert(QStringLiteral("channelCount"), count);
    loadResources(demoResourcesWith(QStringLiteral("devices"), {broken}));
    // Once for the list built before the show, once for the show's refresh.
    if (names.size() < count && !ext.isEmpty())
        for (int i = 0; i < 2; ++i)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("channel data of \\S+ ends after")));
    showPage();
    QStringList listed;
    // The names are read from the page's channel list, not from the tiles, so hidden or paged-out
    // channels count too.
    for (const AudioChannelInfo& c : m_page->audioChannels())
        listed << c.name;
    QCOMPARE(listed, names);
}

// ------------------------------------------------------------- parameters

void TestOperationAudio::parameterShownAndToggled_data()
{
    QTest::addColumn<int>("param");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("sent");

    // Bit 0x80 set means muted, and the button shows off; the low bits are the volume. 0x85 gives
    // off:5, and a toggle clears the bit, sending 0x05.
    QTest::addRow("0x85") << 0x85 << "off:5" << 0x05;
    // Unmuted at 60: the toggle sets the bit, sending 60 + 0x80.
    QTest::addRow("60") << 60 << "on:60" << 60 + 0x80;
    // 0xA8 is 0x80 plus 40, so the tile shows off:40 and the toggle sends 40.
    QTest::addRow("0xA8") << 0xA8 << "off:40" << 0x28;
    // A stored 120 shows as 100 on the slider, yet the toggle sends 120 with the bit set, so the
    // stored volume is not cut down to 100.
    QTest::addRow("120") << 120 << "on:100" << 120 + 0x80;
}

void TestOperationAudio::parameterShownAndToggled()
{
    QFETCH(int, param);
    QFETCH(QString, shown);
    QFETCH(int, sent);
    loadResources(withMicrophoneRoute(param));
    showPage();
    showAudioTab();
    // After sorting, the microphone's channel 2 is on tile 1.
    QCOMPARE(tiles().at(1), QStringLiteral("2:会议麦克风:") + shown);
    QCOMPARE(field<QLabel>(audioTile(1), "label_Input")->text(), QStringLiteral("会议麦克风"));

    clickPlay(1);
    QCOMPARE(payloads(SimDataServer::AudioParam).size(), 1);
    const QByteArray p = payloads(SimDataServer::AudioParam).first();
    // An AudioParam payload carries the channel as a 32-bit word at byte 0 and the new parameter
    // at byte 4.
    QCOMPARE(qint32(SimBytes::u32(p, 0)), 2);
    QCOMPARE(qint32(SimBytes::u32(p, 4)), sent);
    // The button is checked exactly when the sent value has no mute bit.
    QCOMPARE(audioTile(1)->m_playBtn->isChecked(), !(sent & 0x80));
    // The store is updated after the answer, so this polls.
    QTRY_COMPARE(m_server->store()->routes().first().param, sent);
    // A successful toggle shows no message box.
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestOperationAudio::sliderUntouchedAt120SendsNothing()
{
    loadResources(withMicrophoneRoute(120));
    showPage();
    showAudioTab();
    QSlider* slider = audioTile(1)->m_slider;
    // The route holds 120, but the slider shows 100.
    QCOMPARE(slider->value(), 100);
    const QPoint handle = handleRect(slider).center();
    QTest::mousePress(slider, Qt::LeftButton, {}, handle);
    QVERIFY(slider->isSliderDown());
    // Holding the slider blocks the refresh timer's signals, so no tick can overwrite it while it
    // is held; the release unblocks them.
    QVERIFY(m_page->audioTimer()->signalsBlocked());
    QTest::mouseRelease(slider, Qt::LeftButton, {}, handle);
    QVERIFY(!m_page->audioTimer()->signalsBlocked());
    // The release was handled at once; a mute afterwards is the only request.
    clickPlay(1);
    QCOMPARE(payloads(SimDataServer::AudioParam).size(), 1);
    // Pressing and releasing without a move sends no volume: the mute afterwards carries the
    // stored 120, not the 100 the slider shows.
    QCOMPARE(qint32(SimBytes::u32(payloads(SimDataServer::AudioParam).first(), 4)), 120 | 0x80);
}

void TestOperationAudio::sliderMovedSendsTheVolume()
{
    showPage();
    showAudioTab();
    // 大厅广播 is muted at 40: a new volume keeps the mute bit.
    QSlider* slider = audioTile(0)->m_slider;
    // Tile 0 is channel 1, which the seed holds muted at 40.
    QCOMPARE(slider->value(), 40);
    const QPoint from = handleRect(slider).center();
    QTest::mousePress(slider, Qt::LeftButton, {}, from);
    // Moves the handle up by a quarter of the slider's height; the check below requires this to
    // raise the value.
    const QPoint to(from.x(), from.y() - slider->height() / 4);
    // Built by hand so that the move carries the held left button.
    QMouseEvent move(QEvent::MouseMove, to, slider->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(slider, &move);
    const int volume = slider->value();
    QVERIFY2(volume > 40, qPrintable(QString::number(volume)));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, to);
    QCOMPARE(payloads(SimDataServer::AudioParam).size(), 1);
    const QByteArray p = payloads(SimDataServer::AudioParam).first();
    QCOMPARE(qint32(SimBytes::u32(p, 0)), 1);
    // The new volume goes out with the mute bit still set, as 0x80 | volume.
    QCOMPARE(qint32(SimBytes::u32(p, 4)), 0x80 | volume);
    // The refresh goes on and shows what the server holds.
    const int ticks = m_server->requestCount(SimDataServer::AudioEnum);
    QTRY_VERIFY(m_server->requestCount(SimDataServer::AudioEnum) > ticks);
    QCOMPARE(tiles().at(0), QStringLiteral("1:背景音乐:off:%1").arg(volume));
}

// ---------------------------------------------------------------- refresh

void TestOperationAudio::refreshClearsARemovedRoute()
{
    showPage();
    showAudioTab();
    // The seed routes 背景音乐 to channel 1, muted at 40, and 会议麦克风 to channel 2 at 60.
    QCOMPARE(tiles().mid(0, 2), (QStringList{"1:背景音乐:off:40", "2:会议麦克风:on:60"}));
    loadResources(withMicrophoneRoute(60));
    // Once the next tick finds channel 1 without a route, its tile shows no input, on and 0.
    QTRY_COMPARE(tiles().at(0), QStringLiteral("1::on:0"));
    QCOMPARE(field<QLabel>(audioTile(0), "label_Input")->text(), QString());
    QCOMPARE(tiles().at(1), QStringLiteral("2:会议麦克风:on:60"));
    // The entry keeps its last volume for a later open.
    QCOMPARE(m_page->audioChannels().at(0).param, 0xA8);
    QVERIFY(m_page->audioChannels().at(0).signalId.isNull());
}

void TestOperationAudio::heldSliderIsNotOverwritten()
{
    showPage();
    showAudioTab();
    QSlider* slider = audioTile(1)->m_slider;
    const QPoint handle = handleRect(slider).center();
    QTest::mousePress(slider, Qt::LeftButton, {}, handle);
    // Pressing the handle blocks the ticks at once.
    QVERIFY(m_page->audioTimer()->signalsBlocked());
    // The server changes the volume while the slider is held: the ticks go
    // undelivered until the release.
    loadResources(withMicrophoneRoute(10));
    // Enumerations counted while the server already holds volume 10 for the microphone.
    const int enums = m_server->requestCount(SimDataServer::AudioEnum);
    // The timer keeps running while its signals are blocked; only delivery stops.
    QVERIFY(m_page->audioTimer()->isActive());
    QTest::mouseRelease(slider, Qt::LeftButton, {}, handle);
    // The release itself does not start an enumeration.
    QCOMPARE(m_server->requestCount(SimDataServer::AudioEnum), enums);
    // The slider keeps the 60 it was pressed at until a tick arrives, then takes the server's 10.
    QCOMPARE(slider->value(), 60);
    QTRY_COMPARE(slider->value(), 10);
}

void TestOperationAudio::timerStopsWhenHiddenAndWhenDown()
{
    showPage();
    QVERIFY(m_page->audioTimer()->isActive());
    m_page->hide();
    // Hiding the page stops the refresh timer.
    QVERIFY(!m_page->audioTimer()->isActive());

    const int before = m_server->requestCount(SimDataServer::EnumRes);
    m_page->show();
    // Showing it again sends exactly six EnumRes requests, after which the timer restarts.
    QTRY_COMPARE(m_server->requestCount(SimDataServer::EnumRes), before + 6);
    QTRY_VERIFY(m_page->audioTimer()->isActive());
    lib()->closeConnection();
    // Closing the connection stops the timer too.
    QTRY_VERIFY(!m_page->audioTimer()->isActive());
}

// --------------------------------------------------------------- controls

void TestOperationAudio::drops_data()
{
    QTest::addColumn<int>("tile");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("box");
    // What reaches the data server: the channel opened and its parameter
    // (no open when the channel is -1), and the tile afterwards.
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("param");
    QTest::addColumn<QString>("shown");

    // The text shown when a source cannot be opened on an audio channel.
    const QString refused = QStringLiteral("打开音频操作失败！");
    // Tile 2 is channel 3, which has no route; an audio source dropped on it opens with parameter
    // 0.
    QTest::addRow("audio") << 2 << kMicrophone.toString() << QString() << 3 << 0 << "3:会议麦克风:on:0";
    QTest::addRow("DHD with audio") << 2 << kPodium.toString() << QString() << 3 << 0 << "3:主席台电脑:on:0";
    // Channel 2 plays the microphone at volume 60: the new source keeps it.
    QTest::addRow("replaces a route") << 1 << kPodium.toString() << QString() << 2 << 60 << "2:主席台电脑:on:60";
    // A DHD signal marked without audio, and the AHD, CV, NET and IPC sources below, are refused
    // on the page: one box and no open.
    QTest::addRow("DHD without audio") << 2 << kDhdSilent.toString() << refused << -1 << 0 << QString();
    QTest::addRow("AHD") << 2 << "{f9e88ccf-4d39-5e19-ba50-9b00e21ced97}" << refused << -1 << 0 << QString();
    QTest::addRow("CV") << 2 << "{b2dc291a-c6f4-5d5f-ad63-7cb81ef31040}" << refused << -1 << 0 << QString();
    QTest::addRow("NET") << 2 << "{8c7fba4c-6027-5540-8ce9-0f8d2c7f4002}" << refused << -1 << 0 << QString();
    QTest::addRow("IPC") << 2 << "{f4c50441-738a-53de-a5c3-32c6b8043608}" << refused << -1 << 0 << QString();
    // An id that is not a known signal, and text that is not an id at all, get a different box
    // from a refused type.
    QTest::addRow("unknown id") << 2 << QUuid::createUuid().toString() << QStringLiteral("操作失败") << -1 << 0
                                << QString();
    QTest::addRow("not an id") << 2 << QStringLiteral("会议麦克风") << QStringLiteral("操作失败") << -1 << 0
                               << QString();
    // Dropping the source a channel already plays sends nothing and shows no box.
    QTest::addRow("already routed") << 1 << kMicrophone.toString() << QString() << -1 << 0 << QString();
}

void TestOperationAudio::drops()
{
    QFETCH(int, tile);
    QFETCH(QString, text);
    QFETCH(QString, box);
    QFETCH(int, channel);
    QFETCH(int, param);
    QFETCH(QString, shown);
    showPage();
    showAudioTab();
    const QStringList before = tiles();
    drop(audioTile(tile), text);

    QStringList texts;
    for (const MessageBoxes::Box& b : m_boxes->boxes)
        texts << b.text;
    // At most one box, whose text depends on the row.
    QCOMPARE(texts, box.isEmpty() ? QStringList() : QStringList{box});
    const QList<QByteArray> opens = payloads(SimDataServer::AudioOpen);
    const bool sent = channel >= 0;
    // Without an open, every tile, not only the target, has to stay as it was.
    QCOMPARE(opens.size(), sent ? 1 : 0);
    if (!sent) {
        QCOMPARE(tiles(), before);
        return;
    }
    const OpenRequest open = openRequest(opens.first());
    QCOMPARE(open.signalId, QUuid(text));
    QCOMPARE(open.userId, kAdmin);
    QCOMPARE(open.channel, channel);
    QCOMPARE(open.param, param);
    QCOMPARE(tiles().at(tile), shown);
    // The label shows the input name, the second field of the expected tile text.
    QCOMPARE(field<QLabel>(audioTile(tile), "label_Input")->text(), shown.section(':', 1, 1));
}

void TestOperationAudio::muteWithoutRoute()
{
    showPage();
    showAudioTab();
    clickPlay(2);
    // Tile 2 has no route, so the mute fails on the page with a box and never reaches the server.
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("声音操作失败!"));
    QCOMPARE(m_server->requestCount(SimDataServer::AudioParam), 0);
    // Flipped until the next tick says otherwise.
    QVERIFY(!audioTile(2)->m_playBtn->isChecked());
    QCOMPARE(m_page->audioChannels().at(2).param, 0x80);
}

void TestOperationAudio::closeWithAndWithoutRoute()
{
    showPage();
    showAudioTab();
    for (int tile : {1, 2}) {
        // The close action lives in a menu owned by the tile, found as its child; it is triggered
        // without opening the menu.
        QMenu* menu = audioTile(tile)->findChild<QMenu*>();
        QVERIFY(menu);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("关闭音频"));
        menu->actions().first()->trigger();
    }
    const QList<QByteArray> closes = payloads(SimDataServer::AudioClose);
    QCOMPARE(closes.size(), 2);
    // Both closes are sent, for channel 2 with a route and channel 3 without, in the order
    // triggered.
    QCOMPARE(qint32(SimBytes::u32(closes.at(0), 0)), 2);
    QCOMPARE(qint32(SimBytes::u32(closes.at(1), 0)), 3);
    QVERIFY(m_boxes->boxes.isEmpty());
    // The closed route's tile shows no input, on and 0.
    QCOMPARE(tiles().at(1), QStringLiteral("2::on:0"));
    // Of the two seeded routes only channel 1's is left.
    QCOMPARE(m_server->store()->routes().size(), 1);
}

void TestOperationAudio::refusals_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("after");

    // A refused open leaves tile 2, channel 3, empty.
    QTest::addRow("open") << 61 << "打开音频操作失败！" << "3::on:0";
    // A refused mute still leaves the button flipped to off, with the volume kept.
    QTest::addRow("mute") << 63 << "声音操作失败!" << "2:会议麦克风:off:60";
    // A refused volume change still leaves the slider at the 0 it was moved to.
    QTest::addRow("volume") << 64 << "声音操作失败!" << "2:会议麦克风:on:0";
    // A refused close keeps the route shown.
    QTest::addRow("close") << 62 << "声音操作失败!" << "2:会议麦克风:on:60";
}

void TestOperationAudio::refusals()
{
    QFETCH(int, command);
    QFETCH(QString, box);
    QFETCH(QString, after);
    showPage();
    showAudioTab();
    // 64 stands for a volume change, sent as 63 like a mute.
    m_server->store()->refuseAudio(command == 64 ? 63 : command);
    switch (command) {
    case 61:
        drop(audioTile(2), kMicrophone.toString());
        break;
    case 63:
        clickPlay(1);
        break;
    case 64: {
        QSlider* slider = audioTile(1)->m_slider;
        const QPoint from = handleRect(slider).center();
        QTest::mousePress(slider, Qt::LeftButton, {}, from);
        // Moving the position between press and release changes the value without a drag; the
        // release then reports it.
        slider->setSliderPosition(0);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, from);
        break;
    }
    case 62:
        audioTile(1)->findChild<QMenu*>()->actions().first()->trigger();
        break;
    }
    // Exactly one request of the refused kind goes out, even though it is refused.
    QCOMPARE(m_server->requestCount(quint32(command == 64 ? 63 : command)), 1);
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, box);
    // Every refusal's box has the same title.
    QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("提示"));
    // The open row acts on tile 2, the others on tile 1.
    QCOMPARE(tiles().at(command == 61 ? 2 : 1), after);
}

void TestOperationAudio::longSourceNameKeepsTheStrip()
{
    // Where the tiles lie with the demo's short names.
    showPage();
    showAudioTab();
    const QList<QRect> places = tilePlaces();
    // The page is built again from new resources. A fresh recorder keeps boxes from the first page
    // out of the checks below.
    dropPage();
    m_boxes = std::make_unique<MessageBoxRecorder>();

    // Exactly 200 characters, cut from a repeated phrase.
    const QString longName = QStringLiteral("会议室主席台无线麦克风 A 通道 ").repeated(20).left(200);
    loadResources(withSignals([&](QJsonArray& signalList) {
        for (int i = 0; i < signalList.size(); ++i) {
            QJsonObject s = signalList.at(i).toObject();
            if (QUuid(s.value(QStringLiteral("id")).toString()) == kMicrophone) {
                s.insert(QStringLiteral("name"), longName);
                signalList.replace(i, s);
            }
        }
    }));
    showPage();
    showAudioTab();
    // The tile keeps the full name; only its label shortens what it draws.
    QCOMPARE(audioTile(1)->inputName(), longName);
    QCOMPARE(tilePlaces(), places);
    auto* input = field<ElidedLabel>(audioTile(1), "label_Input");
    QCOMPARE(input->toolTip(), longName);
    // The label draws an elided text ending in an ellipsis that fits its contents width, and the
    // tooltip carries the whole name.
    QVERIFY2(input->shownText().endsWith(QChar(0x2026)), qPrintable(input->shownText()));
    QVERIFY(input->fontMetrics().horizontalAdvance(input->shownText()) <= input->contentsRect().width());
    // Not shrunk past reading: the size of a tile without a name (tile 3),
    // or 8 pt, the labels' size in the tile's form.
    const double readable = qMin(8.0, field<QLabel>(audioTile(3), "label_Input")->font().pointSizeF());
    QVERIFY2(input->font().pointSizeF() >= readable - 0.01, qPrintable(QString::number(input->font().pointSizeF())));

    // A mute, a new volume and the refreshes after them move nothing.
    clickPlay(1);
    QCOMPARE(payloads(SimDataServer::AudioParam).size(), 1);
    QCOMPARE(tilePlaces(), places);
    QSlider* slider = audioTile(1)->m_slider;
    const QPoint from = handleRect(slider).center();
    QTest::mousePress(slider, Qt::LeftButton, {}, from);
    // A volume of 20 set between press and release, as in refusals.
    slider->setSliderPosition(20);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, from);
    QCOMPARE(payloads(SimDataServer::AudioParam).size(), 2);
    QCOMPARE(qint32(SimBytes::u32(payloads(SimDataServer::AudioParam).last(), 4)), 0x80 | 20);
    QCOMPARE(tilePlaces(), places);
    const int ticks = m_server->requestCount(SimDataServer::AudioEnum);
    // Waits for at least three more enumerations so that the checks see state refreshed from the
    // server.
    QTRY_VERIFY(m_server->requestCount(SimDataServer::AudioEnum) > ticks + 2);
    QCOMPARE(tilePlaces(), places);
    // After the refreshes the tile still shows the long name, muted at 20.
    QCOMPARE(tiles().at(1), QStringLiteral("2:%1:off:20").arg(longName));
    QCOMPARE(input->toolTip(), longName);
}

// ------------------------------------------------------------ scene modes

void TestOperationAudio::saveWithRowsUnticked()
{
    showPage();
    chooseCommandWall();
    showModeTab();
    QVector<WINDOW_DESC> rows;
    field<WallPanel>(m_page.get(), "widget")->windowDescriptions(rows);
    // The command wall starts with four windows, in the order the editor lists them.
    QCOMPARE(rows.size(), 4);

    // Checked once the editor has closed: a failure while it runs would
    // leave it open.
    QStringList audioRows;
    int videoRows = -1;
    // Set up before the click, because the click blocks while the editor runs.
    onEditor([&](CModeEdit* editor) {
        // Both lists are read before any click. The results are checked after the editor closes,
        // since a failed check inside it would return early and leave it open.
        auto* video = field<QTableWidget>(editor, "VideoList");
        auto* audio = field<QTableWidget>(editor, "AudioList");
        videoRows = video->rowCount();
        for (int row = 0; row < audio->rowCount(); ++row)
            audioRows << audio->item(row, 0)->text() + audio->item(row, 1)->text();
        // A click anywhere on a row unticks it.
        if (videoRows > 0)
            QTest::mouseClick(video->viewport(), Qt::LeftButton, {},
                              video->visualItemRect(video->item(0, 1)).center());
        if (!audioRows.isEmpty())
            QTest::mouseClick(audio->viewport(), Qt::LeftButton, {},
                              audio->visualItemRect(audio->item(0, 1)).center());
        type(field<QLineEdit>(editor, "lineEdit"), QStringLiteral("会议模式"));
        QTest::mouseClick(field<QPushButton>(editor, "pushButton_OK"), Qt::LeftButton);
    });
    // The click opens the modal editor and returns only after act has closed it.
    QTest::mouseClick(field<QPushButton>(m_page.get(), "BTN_NewCreate"), Qt::LeftButton);
    // Every window and both seeded routes are offered.
    QCOMPARE(videoRows, 4);
    QCOMPARE(audioRows, (QStringList{"[输出]大厅广播[输入]背景音乐", "[输出]会议室音箱[输入]会议麦克风"}));
    QVERIFY(m_boxes->boxes.isEmpty());

    QVERIFY(modeRow(QStringLiteral("会议模式")));
    QList<SimResourceStore::ModeInfo> stored;
    for (const SimResourceStore::ModeInfo& m : m_server->store()->modes())
        if (m.name == QStringLiteral("会议模式"))
            stored << m;
    // Exactly one stored mode has the new name, on the command wall, owned by the admin.
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().wallId, kCommandWall);
    QCOMPARE(stored.first().ownerId, kAdmin);
    QCOMPARE(stored.first().windows.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(int(stored.first().windows.at(i).winId), int(rows.at(i + 1).winId));
    QCOMPARE(stored.first().audios.size(), 1);
    // Only the microphone's route on channel 2 at 60 is kept, since the first audio row was
    // unticked.
    QCOMPARE(stored.first().audios.first().channel, 2);
    QCOMPARE(stored.first().audios.first().signalId, kMicrophone);
    QCOMPARE(stored.first().audios.first().param, 60);
}

void TestOperationAudio::saveRefused()
{
    showPage();
    chooseCommandWall();
    // Operations on modes are refused, so OK gets a failure box.
    m_server->store()->refuseOperations(SimResourceStore::Mode);
    const int modes = m_server->store()->modes().size();
    onEditor([](CModeEdit* editor) {
        type(field<QLineEdit>(editor, "lineEdit"), QStringLiteral("新模式"));
        QTest::mouseClick(field<QPushButton>(editor, "pushButton_OK"), Qt::LeftButton);
    });
    QTest::mouseClick(field<QPushButton>(m_page.get(), "BTN_NewCreate"), Qt::LeftButton);
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("用户场景模式创建失败！"));
    // A refused save adds neither a row nor a stored mode.
    QVERIFY(!modeRow(QStringLiteral("新模式")));
    QCOMPARE(m_server->store()->modes().size(), modes);
}

void TestOperationAudio::windowsOfDeletedSignals_data()
{
    QTest::addColumn<bool>("tickThem");
    QTest::addColumn<QStringList>("recallBoxes");

    // Windows of deleted signals are left unticked, so they are neither saved nor recalled.
    QTest::addRow("left out") << false << QStringList();
    // Ticked by the operator, they are saved, and the recall shows one box for each missing
    // signal.
    QTest::addRow("ticked by the operator") << true
                                            << QStringList{"当前窗口信号不存在", "当前窗口信号不存在"};
}

void TestOperationAudio::windowsOfDeletedSignals()
{
    QFETCH(bool, tickThem);
    QFETCH(QStringList, recallBoxes);
    // 主席台电脑 and 调度台抓屏 are deleted; their windows stay on 指挥中心大屏.
    loadResources(withSignals([](QJsonArray& signalList) {
        // Walking backward keeps removeAt from skipping the entry after each one removed.
        for (int i = signalList.size() - 1; i >= 0; --i) {
            const QUuid id(signalList.at(i).toObject().value(QStringLiteral("id")).toString());
            if (id == kPodium || id == kDispatch)
                signalList.removeAt(i);
        }
    }));
    showPage();
    chooseCommandWall();
    showModeTab();
    // The editor's rows are expected in the same order as the panel's windows.
    QList<QUuid> shown; // the windows' sources, in the rows' order
    for (const CVirWnd* view : field<WallPanel>(m_page.get(), "widget")->windows())
        shown << view->m_info->signalId;
    // The windows of deleted signals are still on the panel.
    QCOMPARE(shown.size(), 4);

    QStringList rows;
    onEditor([&](CModeEdit* editor) {
        auto* video = field<QTableWidget>(editor, "VideoList");
        for (int row = 0; row < video->rowCount(); ++row) {
            QTableWidgetItem* tick = video->item(row, 0);
            rows << tick->text() + (tick->checkState() == Qt::Checked ? ":on" : ":off");
            // value returns a null id past the end of the list, so extra rows are never taken as
            // deleted.
            const bool deleted = shown.value(row) == kPodium || shown.value(row) == kDispatch;
            if (tickThem && deleted)
                QTest::mouseClick(video->viewport(), Qt::LeftButton, {},
                                  video->visualItemRect(video->item(row, 1)).center());
        }
        type(field<QLineEdit>(editor, "lineEdit"), QStringLiteral("删除之后"));
        QTest::mouseClick(field<QPushButton>(editor, "pushButton_OK"), Qt::LeftButton);
    });
    QTest::mouseClick(field<QPushButton>(m_page.get(), "BTN_NewCreate"), Qt::LeftButton);

    QStringList expectedRows;
    QList<QUuid> expectedSaved;
    for (const QUuid& id : shown) {
        const bool deleted = id == kPodium || id == kDispatch;
        if (deleted)
            expectedRows << QStringLiteral("[已删除信号]:off");
        else
            expectedRows << (id == QUuid("{f9e88ccf-4d39-5e19-ba50-9b00e21ced97}") ? QStringLiteral("大厅AHD摄像机:on")
                                                                                     : QStringLiteral("模拟摄像机一:on"));
        // A deleted signal's window is saved only when the operator ticked it.
        if (!deleted || tickThem)
            expectedSaved << id;
    }
    QCOMPARE(rows, expectedRows);
    QVERIFY(m_boxes->boxes.isEmpty());
    QList<QUuid> saved;
    for (const SimResourceStore::ModeInfo& m : m_server->store()->modes())
        if (m.name == QStringLiteral("删除之后"))
            for (const auto& w : m.windows)
                saved << w.signalId;
    QCOMPARE(saved, expectedSaved);

    // Recalled, the mode opens what it holds.
    commandWallController()->clearRequests();
    // Emitted directly, so the recall runs without the click that a view needs first.
    emit modeTable()->itemDoubleClicked(modeRow(QStringLiteral("删除之后")));
    QStringList texts;
    for (const MessageBoxes::Box& b : m_boxes->boxes)
        texts << b.text;
    QCOMPARE(texts, recallBoxes);
    // Two windows open either way: missing signals are skipped, each with a box, and do not stop
    // the rest.
    QCOMPARE(commandWallController()->requestCount(SimWallController::WinOpen), 2);
}

void TestOperationAudio::routeOfADeletedSignal()
{
    // 会议麦克风 is deleted; its route to 会议室音箱 stays on the device.
    loadResources(withSignals([](QJsonArray& signalList) {
        for (int i = signalList.size() - 1; i >= 0; --i)
            if (QUuid(signalList.at(i).toObject().value(QStringLiteral("id")).toString()) == kMicrophone)
                signalList.removeAt(i);
    }));
    showPage();
    chooseCommandWall();
    showModeTab();
    QStringList rows;
    onEditor([&](CModeEdit* editor) {
        auto* audio = field<QTableWidget>(editor, "AudioList");
        for (int row = 0; row < audio->rowCount(); ++row)
            rows << audio->item(row, 1)->text() + (audio->item(row, 0)->checkState() == Qt::Checked ? ":on" : ":off");
        type(field<QLineEdit>(editor, "lineEdit"), QStringLiteral("删除之后"));
        QTest::mouseClick(field<QPushButton>(editor, "pushButton_OK"), Qt::LeftButton);
    });
    QTest::mouseClick(field<QPushButton>(m_page.get(), "BTN_NewCreate"), Qt::LeftButton);
    QCOMPARE(rows.size(), 2);
    // The route of the deleted signal is listed with a placeholder input and offered unticked.
    QVERIFY2(rows.contains(QStringLiteral("[输入][已删除信号]:off")), qPrintable(rows.join(' ')));
    QVERIFY(m_boxes->boxes.isEmpty());
    int saved = 0;
    for (const SimResourceStore::ModeInfo& m : m_server->store()->modes()) {
        if (m.name != QStringLiteral("删除之后"))
            continue;
        ++saved;
        QCOMPARE(m.audios.size(), 1);
        // The saved mode keeps the other route only.
        QVERIFY(m.audios.first().signalId != kMicrophone);
    }
    QCOMPARE(saved, 1);
}

void TestOperationAudio::replaceStoresEveryWindowAndRoute()
{
    showPage();
    chooseCommandWall();
    showModeTab();
    modeTable()->setCurrentItem(modeRow(QStringLiteral("日常监控")));
    // Replace acts on the current row without asking first.
    QTest::mouseClick(field<QPushButton>(m_page.get(), "BTN_Replace"), Qt::LeftButton);
    QVERIFY(m_boxes->boxes.isEmpty());
    // One modify request stores the whole current state under the same mode id.
    QCOMPARE(m_server->requestCount(SimDataServer::OptModify), 1);
    SimResourceStore::ModeInfo daily;
    for (const SimResourceStore::ModeInfo& m : m_server->store()->modes())
        if (m.id == kDailyMode)
            daily = m;
    QCOMPARE(daily.name, QStringLiteral("日常监控"));
    // All four windows and both routes are stored, with the admin as owner.
    QCOMPARE(daily.windows.size(), 4);
    QCOMPARE(daily.audios.size(), 2);
    QCOMPARE(daily.ownerId, kAdmin);
    QCOMPARE(modeTable()->rowCount(), 1);
    // The table still has its single row, now with nothing selected.
    QVERIFY(modeTable()->selectedItems().isEmpty());
}

void TestOperationAudio::deleteAsksFirst()
{
    showPage();
    chooseCommandWall();
    showModeTab();
    modeTable()->setCurrentItem(modeRow(QStringLiteral("日常监控")));
    // The recorder gives the second button, No, so nothing is deleted.
    m_boxes->answer(1); // 否(N)
    QTest::mouseClick(field<QPushButton>(m_page.get(), "BTN_Remove"), Qt::LeftButton);
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("是否删除选中模式？"));
    // The question offers Yes and No, in that order.
    QCOMPARE(MessageBoxRecorder::buttonTexts(m_boxes->boxes.first()), (QStringList{"是(Y)", "否(N)"}));
    QCOMPARE(m_server->requestCount(SimDataServer::OptDelete), 0);

    // Answered Yes, the same click deletes the mode and its row.
    m_boxes->answer(0);
    QTest::mouseClick(field<QPushButton>(m_page.get(), "BTN_Remove"), Qt::LeftButton);
    QCOMPARE(m_server->requestCount(SimDataServer::OptDelete), 1);
    QCOMPARE(modeTable()->rowCount(), 0);
    for (const SimResourceStore::ModeInfo& m : m_server->store()->modes())
        QVERIFY(m.id != kDailyMode);
}

void TestOperationAudio::hiddenModeIsNotActedOn_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<bool>("cleared"); // the search reset before the button
    // Each button is tried with the search still filtering and again after it has been reset.
    QTest::newRow("替换") << QByteArray("BTN_Replace") << false;
    QTest::newRow("删除") << QByteArray("BTN_Remove") << false;
    QTest::newRow("替换, search reset") << QByteArray("BTN_Replace") << true;
    QTest::newRow("删除, search reset") << QByteArray("BTN_Remove") << true;
}

// 日常监控 picked, then a search that hides it: neither button reaches it.
void TestOperationAudio::hiddenModeIsNotActedOn()
{
    QFETCH(QByteArray, button);
    QFETCH(bool, cleared);
    showPage();
    chooseCommandWall();
    showModeTab();
    QTableWidgetItem* daily = modeRow(QStringLiteral("日常监控"));
    // Selects the row with a real click, making it the current item.
    QTest::mouseClick(modeTable()->viewport(), Qt::LeftButton, {}, modeTable()->visualItemRect(daily).center());
    QCOMPARE(modeTable()->currentItem(), daily);
    // A search for text the mode's name lacks hides its row.
    field<QLineEdit>(m_page.get(), "lineEdit_4")->setText(QStringLiteral("夜间"));
    QTest::mouseClick(field<QPushButton>(m_page.get(), "pushButton_17"), Qt::LeftButton);
    QVERIFY(modeTable()->isRowHidden(daily->row()));
    if (cleared) {
        // Resetting the search shows the row again but does not restore the selection.
        QTest::mouseClick(field<QPushButton>(m_page.get(), "pushButton_18"), Qt::LeftButton);
        QVERIFY(!modeTable()->isRowHidden(daily->row()));
    }
    // Either way nothing is current or selected, so neither button has a target.
    QVERIFY(!modeTable()->currentItem());
    QVERIFY(modeTable()->selectedItems().isEmpty());

    const int changes = m_server->requestCount(SimDataServer::OptModify)
        + m_server->requestCount(SimDataServer::OptDelete);
    // Yes is armed, so a confirmation that did appear would go on to delete; the next check
    // requires that none appears.
    m_boxes->answer(0);
    QTest::mouseClick(field<QPushButton>(m_page.get(), button.constData()), Qt::LeftButton);
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(m_server->requestCount(SimDataServer::OptModify) + m_server->requestCount(SimDataServer::OptDelete),
             changes);
    QCOMPARE(modeTable()->rowCount(), 1);
    bool stored = false;
    for (const SimResourceStore::ModeInfo& m : m_server->store()->modes())
        stored = stored || m.id == kDailyMode;
    QVERIFY(stored);
}

void TestOperationAudio::recall()
{
    showPage();
    showAudioTab();
    chooseCommandWall();
    showModeTab();
    commandWallController()->clearRequests();
    QTableWidgetItem* row = modeRow(QStringLiteral("日常监控"));
    const QPoint at = modeTable()->visualItemRect(row).center();
    // A view takes a double click on the item its first press went to.
    QTest::mouseClick(modeTable()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(modeTable()->viewport(), Qt::LeftButton, {}, at);
    QVERIFY(m_boxes->boxes.isEmpty());

    // The recall closes every window once before opening the mode's own.
    QCOMPARE(commandWallController()->requestCount(SimWallController::WinCloseAll), 1);
    const QList<SimRequest> opens = commandWallController()->requests(SimWallController::WinOpen);
    QCOMPARE(opens.size(), 3);
    const QList<QUuid> order{QUuid("{f4c50441-738a-53de-a5c3-32c6b8043608}"),
                             QUuid("{2baf99d4-5a8d-5366-b74d-7a6cfc9be944}"),
                             QUuid("{f9e88ccf-4d39-5e19-ba50-9b00e21ced97}")};
    for (int i = 0; i < 3; ++i) {
        // The record follows the 12 bytes that start each frame.
        const QByteArray record = opens.at(i).frame.mid(12);
        const SimWallController::Window w = SimWallController::window(record);
        QCOMPARE(w.signalId, order.at(i));
        // Each window is opened with id 0, under the admin.
        QCOMPARE(w.winId, 0u);
        QCOMPARE(w.userId, kAdmin);
        // This field has to be zero.
        QCOMPARE(SimBytes::u32(record, 44), 0u); // reserved2
    }
    const QList<QByteArray> audio = payloads(SimDataServer::AudioOpen);
    QCOMPARE(audio.size(), 1);
    const OpenRequest open = openRequest(audio.first());
    // 日常监控's route puts 背景音乐 on channel 1 at 50, and the tile shows it at once.
    QCOMPARE(open.signalId, kMusic);
    QCOMPARE(open.channel, 1);
    QCOMPARE(open.param, 50);
    QCOMPARE(tiles().at(0), QStringLiteral("1:背景音乐:on:50"));
}

void TestOperationAudio::recallOfAVanishedModeClosesNothing()
{
    showPage();
    chooseCommandWall();
    commandWallController()->clearRequests();
    QTableWidgetItem* row = modeRow(QStringLiteral("日常监控"));
    // The row outlived its mode.
    row->setData(Qt::UserRole, QVariant::fromValue(QUuid::createUuid()));
    emit modeTable()->itemDoubleClicked(row);
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("操作失败！"));
    // A failed lookup shows a box and closes nothing, so the wall keeps every window it had.
    QCOMPARE(commandWallController()->requestCount(SimWallController::WinCloseAll), 0);
    QCOMPARE(commandWallController()->windows().size(), m_commandWallWindows.size());
}

void TestOperationAudio::recallWithAMissingSignalAndARefusedOpen_data()
{
    QTest::addColumn<bool>("refuseFirst");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<int>("windowOpens");
    QTest::addColumn<int>("audioOpens");

    // One window's signal is missing: a box, the other two windows still open, and the route is
    // opened.
    QTest::addRow("missing window signal") << false << QStringList{"当前窗口信号不存在"} << 2 << 1;
    // The first window open is refused: a box, the recall stops there, and no route is opened.
    QTest::addRow("first open refused") << true << QStringList{"操作失败"} << 1 << 0;
}

void TestOperationAudio::recallWithAMissingSignalAndARefusedOpen()
{
    QFETCH(bool, refuseFirst);
    QFETCH(QStringList, boxes);
    QFETCH(int, windowOpens);
    QFETCH(int, audioOpens);
    loadResources(withDailyMode([](QJsonObject& daily) {
        QJsonArray windows = daily.value(QStringLiteral("windows")).toArray();
        // The mode's second window now points to a random signal id.
        QJsonObject gone = windows.at(1).toObject();
        gone.insert(QStringLiteral("signal"), QUuid::createUuid().toString());
        windows.replace(1, gone);
        daily.insert(QStringLiteral("windows"), windows);
    }));
    showPage();
    chooseCommandWall();
    commandWallController()->clearRequests();
    if (refuseFirst)
        commandWallController()->script(SimFault::failWith(SimWallController::WinOpen, 1, false));
    emit modeTable()->itemDoubleClicked(modeRow(QStringLiteral("日常监控")));
    QStringList texts;
    for (const MessageBoxes::Box& b : m_boxes->boxes)
        texts << b.text;
    QCOMPARE(texts, boxes);
    QCOMPARE(commandWallController()->requestCount(SimWallController::WinOpen), windowOpens);
    QCOMPARE(m_server->requestCount(SimDataServer::AudioOpen), audioOpens);
}

void TestOperationAudio::recallStopsAtARefusedRoute_data()
{
    QTest::addColumn<int>("refused");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QList<int>>("opened");

    // With nothing refused, all three routes are opened in stored order.
    QTest::addRow("none refused") << 0 << QStringList() << QList<int>{1, 2, 3};
    // The first open is refused, so the recall stops: one box, and channels 2 and 3 are never
    // tried.
    QTest::addRow("first refused") << 1 << QStringList{"音频操作失败"} << QList<int>{1};
}

void TestOperationAudio::recallStopsAtARefusedRoute()
{
    QFETCH(int, refused);
    QFETCH(QStringList, boxes);
    QFETCH(QList<int>, opened);
    // 日常监控 with three routes, each on a channel of its own.
    loadResources(withDailyMode([](QJsonObject& daily) {
        QJsonArray audios;
        // Three routes, on channels 1, 2 and 3, all at parameter 40.
        const QList<QPair<QUuid, int>> routes{{kMusic, 1}, {kMicrophone, 2}, {kPodium, 3}};
        for (const auto& route : routes)
            audios.append(QJsonObject{{"signal", route.first.toString()}, {"user", kAdmin.toString()},
                                      {"channel", route.second}, {"param", 40}});
        daily.insert(QStringLiteral("audios"), audios);
    }));
    showPage();
    chooseCommandWall();
    // Refuses audio opens according to the row's refused value; 0 lets every open through.
    m_server->store()->refuseAudio(SimDataServer::AudioOpen, refused);
    emit modeTable()->itemDoubleClicked(modeRow(QStringLiteral("日常监控")));

    QStringList texts;
    for (const MessageBoxes::Box& b : m_boxes->boxes)
        texts << b.text;
    QCOMPARE(texts, boxes);
    QList<int> channels;
    for (const QByteArray& payload : payloads(SimDataServer::AudioOpen))
        channels << openRequest(payload).channel;
    QCOMPARE(channels, opened);
}

VELMORANT_WIDGET_TEST_MAIN(TestOperationAudio)
#include "tst_operationaudio.moc"
