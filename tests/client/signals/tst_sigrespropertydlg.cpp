// The signal property dialog: the parameter block it writes for each type
// (compared with byte tables written out here), the record it reads back
// for editing, the stream addresses "默认" derives, and the texts it refuses.

#include "messageboxrecorder.h"
#include "signals/csigrespropertydlg.h"
#include "widgets/mycombobox.h"
#include "signaltestsupport.h"
#include "typednames.h"
#include "widgettest.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QtEndian>

#include <cstring>
#include <limits>

#include <memory>

using ClientLib::SIGNAL_RESOURCE;
using SignalTest::fill;
using SignalTest::shown;

namespace {

// Encodes one qint32 as four little-endian bytes, the order the expected blocks use whatever the
// host order; e.g. le32(-1) is four 0xFF bytes and le32(2) is 02 00 00 00.
QByteArray le32(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<qint32>(v, b.data());
    return b;
}

// A text of the camera block: its byte count, then its UTF-8 bytes.
QByteArray text8(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // The count is a single byte, so it only fits texts of up to 255 UTF-8 bytes; here it is only
    // used with short texts.
    return QByteArray(1, char(utf8.size())) + utf8;
}

// The 256-byte block: these bytes, then zeros.
QByteArray block(const QByteArray& head)
{
    // Padding to the full 256 bytes makes the comparison in cmdTables cover the trailing zeros as
    // well as the written head.
    return head + QByteArray(256 - head.size(), '\0');
}

// Picture-host block: 16 bytes of host text and NULs, reserved 0, channel,
// audio, relative mouse.
QByteArray hostBlock(const QByteArray& host, qint32 channel, qint32 audio, qint32 mouse)
{
    return block(host + QByteArray(16 - host.size(), '\0') + le32(0) + le32(channel) + le32(audio) + le32(mouse));
}

QByteArray cmdOf(const SIGNAL_RESOURCE& record)
{
    // Copies the whole raw array, so bytes past what the dialog meant to write are compared as
    // well.
    return QByteArray(reinterpret_cast<const char*>(record.cmd), int(sizeof record.cmd));
}

QString aText(int n)
{
    // ASCII letters, so the UTF-8 byte count equals n; the limit rows rely on this.
    return QString(n, QLatin1Char('a'));
}

// A dialog with what it sends collected.
struct Dialog
{
    // Connects before showing. The lambdas capture this, so a Dialog must stay where it was built,
    // and they use the dialog as context, so the connections end with it.
    explicit Dialog(bool isNew) : d(new CSigResPropertyDlg(isNew))
    {
        QObject::connect(d.get(), &CSigResPropertyDlg::sendSignalResInfo, d.get(),
                         [this](SIGNAL_RESOURCE r, QUuid group) {
                             created.append(r);
                             groups.append(group);
                         });
        QObject::connect(d.get(), &CSigResPropertyDlg::sendEditSignalResInfo, d.get(),
                         [this](SIGNAL_RESOURCE r) { edited.append(r); });
        // Shown so that isVisible after OK tells whether the dialog accepted or stayed open.
        d->show();
    }

    template <typename T>
    T* w(const char* name) const
    {
        // Looks a child up by object name and type; it returns null if none matches.
        return d->findChild<T*>(QLatin1String(name));
    }

    void ok() const { QTest::mouseClick(w<QPushButton>("pushButton_OK"), Qt::LeftButton); }
    // Counts both signals, so refusal rows can check that nothing was sent either way.
    int sentCount() const { return created.size() + edited.size(); }

    std::unique_ptr<CSigResPropertyDlg> d;
    QList<SIGNAL_RESOURCE> created;
    QList<QUuid> groups;
    QList<SIGNAL_RESOURCE> edited;
};

// A step is an object name, '=', then a value. fill applies steps in list order, so a later step
// can change what an earlier one set.
const QString kName = QStringLiteral("lineEdit_SignalResName=大厅电脑");

// Shared by cmdTables and editRoundTrip, so the same input is checked both as bytes and as the
// fields read back.
QStringList dhdExample()
{
    return {kName, "comboBox_SignalResType=DHD信号", "lineEdit_SignalResUrl=192.168.1.20", "lineEdit_Channel=2",
            "checkBox_Audio=1", "checkBox_RelativeMouse=1"};
}

// Every camera field is set and RTP is chosen, so both stream addresses are written; the user name
// is not ASCII, so its byte and character counts differ.
QStringList rtpCamera()
{
    return {kName,
            "comboBox_SignalResType=IP视频信号",
            "lineEdit_UserName=张三",
            "lineEdit_Password=pass1234",
            "comboBox_CameraType=雄迈(xm)",
            "lineEdit_CameraIP=192.168.1.64",
            "comboBox_Protocol=RTP",
            "lineEdit_Port=8554",
            "lineEdit_Channel_2=3",
            "lineEdit_MainUrl=rtsp://192.168.1.64/main",
            "comboBox_MainUrl=H264",
            "lineEdit_SubUrl=rtsp://192.168.1.64/sub",
            "comboBox_SubUrl=H265"};
}

// No password and no port are typed, so the port is whatever the ONVIF switch puts in. The sub
// address differs from the main one so the rows can show that ONVIF writes only the main address.
QStringList onvifCamera()
{
    return {kName,
            "comboBox_SignalResType=IP视频信号",
            "lineEdit_UserName=admin",
            "comboBox_CameraType=大华(dahua)",
            "lineEdit_CameraIP=192.168.1.70",
            "comboBox_Protocol=ONVIF",
            "lineEdit_Channel_2=2",
            "lineEdit_MainUrl=http://192.168.1.70/onvif/device_service",
            "comboBox_MainUrl=H265",
            "lineEdit_SubUrl=rtsp://elsewhere/sub",
            "comboBox_SubUrl=H265"};
}

// No protocol is chosen, so the typed main address is not stored and the block ends with two empty
// stream texts.
QStringList unsetCamera()
{
    return {kName,
            "comboBox_SignalResType=IP视频信号",
            "lineEdit_UserName=admin",
            "lineEdit_Password=12345",
            "comboBox_CameraType=海康威视(hik)",
            "lineEdit_CameraIP=192.168.1.64",
            "lineEdit_Channel_2=1",
            "lineEdit_MainUrl=rtsp://192.168.1.64/hidden"};
}

} // namespace

class TestSigResPropertyDlg : public QObject
{
    Q_OBJECT

private slots:
    void startsWithNoType();
    void cmdTables_data();
    void cmdTables();
    void checkBoxesFollowType();
    void protocolShowsStreams_data();
    void protocolShowsStreams();
    void defaultDerivesStreams();
    void editRoundTrip_data();
    void editRoundTrip();
    void damagedBlockIsShownSafely_data();
    void damagedBlockIsShownSafely();
    void textsThatDoNotFit_data();
    void textsThatDoNotFit();
    void emptyName_data();
    void emptyName();
    void groupOfNewSignal_data();
    void groupOfNewSignal();
};

// A new dialog starts with no type selected. The list order here differs from the type numbers
// cmdTables expects (DHD 1, AHD 2, analogue 3, screen capture 4, camera 5, audio 6), so a type's
// number is not its list index plus one.
void TestSigResPropertyDlg::startsWithNoType()
{
    Dialog dlg(true);
    auto* type = dlg.w<QComboBox>("comboBox_SignalResType");
    QCOMPARE(type->currentIndex(), -1);
    QStringList types;
    for (int i = 0; i < type->count(); ++i)
        types << type->itemText(i);
    QCOMPARE(types, QStringList({"DHD信号", "网络抓屏信号", "IP视频信号", "音频信号", "AHD信号", "模拟视频信号"}));
    // The type box must be a MyCombobox; the findChild above would also have matched a plain
    // QComboBox.
    QVERIFY(qobject_cast<MyCombobox*>(type));

    auto* group = dlg.w<QComboBox>("comboBox_Group");
    QCOMPARE(group->count(), 1);
    QCOMPARE(group->itemText(0), QStringLiteral("无"));
    // The single entry carries the root group id in its UserRole data, and a new signal is sent
    // with that id when no group is preset.
    QCOMPARE(group->itemData(0, Qt::UserRole).value<QUuid>(), ClientLib::ROOT_SIGNAL_GROUP_ID);

    // Before any type is chosen the first page shows, with both boxes visible and both stream
    // panels hidden.
    QCOMPARE(dlg.w<QStackedWidget>("stackedWidget")->currentWidget(), dlg.w<QWidget>("page_1"));
    QVERIFY(dlg.w<QCheckBox>("checkBox_Audio")->isVisible());
    QVERIFY(dlg.w<QCheckBox>("checkBox_RelativeMouse")->isVisible());
    QVERIFY(dlg.w<QWidget>("widget_Main")->isHidden());
    QVERIFY(dlg.w<QWidget>("widget_Sub")->isHidden());
    // Starting values: both channels show 0, the port shows 554, and the protocol and brand boxes
    // show their unset entry.
    QCOMPARE(shown(dlg.d.get(), "lineEdit_Channel"), QStringLiteral("0"));
    QCOMPARE(shown(dlg.d.get(), "lineEdit_Channel_2"), QStringLiteral("0"));
    QCOMPARE(shown(dlg.d.get(), "lineEdit_Port"), QStringLiteral("554"));
    QCOMPARE(shown(dlg.d.get(), "comboBox_Protocol"), QStringLiteral("未设置"));
    QCOMPARE(shown(dlg.d.get(), "comboBox_CameraType"), QStringLiteral("未设置"));
    QCOMPARE(shown(dlg.d.get(), "checkBox_Default"), QStringLiteral("0"));
    QCOMPARE(dlg.w<QLineEdit>("lineEdit_Password")->echoMode(), QLineEdit::Password);
    auto* brands = dlg.w<QComboBox>("comboBox_CameraType");
    // Eight brand entries, the unset one included; the last entry's text is the one
    // defaultDerivesStreams selects.
    QCOMPARE(brands->count(), 8);
    QCOMPARE(brands->itemText(7), QStringLiteral("天视通(topsee)"));
}

void TestSigResPropertyDlg::cmdTables_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("signalType");
    QTest::addColumn<QByteArray>("cmd");

    // Written as raw hex instead of through hostBlock, so the helper's layout is checked against a
    // separate spelling.
    QTest::newRow("DHD, both boxes")
        << dhdExample() << 1
        << block(QByteArray::fromHex("3139322e3136382e312e3230000000000000000001000000"
                                     "0100000001000000"));
    // The boxes stay checked after switching away from DHD, yet the block holds 0 for both,
    // because only DHD writes their state. The typed channel 3 is stored as 2.
    QTest::newRow("AHD after the boxes were checked under DHD")
        << QStringList{kName, "comboBox_SignalResType=DHD信号", "checkBox_Audio=1", "checkBox_RelativeMouse=1",
                       "comboBox_SignalResType=AHD信号", "lineEdit_SignalResUrl=10.0.0.7", "lineEdit_Channel=3"}
        << 2 << hostBlock("10.0.0.7", 2, 0, 0);
    // The channel field still shows its starting 0, which is stored as -1: host blocks hold the
    // typed channel minus one, as in 3 to 2 above and 1 to 0 for audio.
    QTest::newRow("untouched channel")
        << QStringList{kName, "comboBox_SignalResType=模拟视频信号", "lineEdit_SignalResUrl=10.0.0.8"} << 3
        << hostBlock("10.0.0.8", -1, 0, 0);
    // A channel that is no number is not refused; it is stored like 0, as -1.
    QTest::newRow("channel that is no number")
        << QStringList{kName, "comboBox_SignalResType=网络抓屏信号", "lineEdit_SignalResUrl=10.0.0.9",
                       "lineEdit_Channel=二"}
        << 4 << hostBlock("10.0.0.9", -1, 0, 0);
    // No host is typed, so the 16-byte host field is all NULs.
    QTest::newRow("audio") << QStringList{kName, "comboBox_SignalResType=音频信号", "lineEdit_Channel=1"} << 6
                           << hostBlock("", 0, 0, 0);
    // With no type chosen the record still gets a host block with type 0, and the checked audio
    // box is written as 0.
    QTest::newRow("no type chosen") << QStringList{kName, "checkBox_Audio=1", "lineEdit_SignalResUrl=10.0.0.1"}
                                    << 0 << hostBlock("10.0.0.1", -1, 0, 0);

    // Camera blocks: user, password, brand, protocol, codecs, port,
    // channel, three reserved bytes, main and sub stream addresses.
    QTest::newRow("camera, no protocol")
        << unsetCamera() << 5
        << block(text8("admin") + text8("12345") + QByteArray::fromHex("01000000" "2a02" "01" "000000") + text8("")
                 + text8(""));
    // ONVIF stores the main address in both stream slots; the different sub address typed in
    // onvifCamera is dropped.
    QTest::newRow("camera, ONVIF")
        << onvifCamera() << 5
        << block(text8("admin") + text8("") + QByteArray::fromHex("02010100" "5000" "02" "000000")
                 + text8("http://192.168.1.70/onvif/device_service")
                 + text8("http://192.168.1.70/onvif/device_service"));
    // RTP stores both addresses in order, main then sub.
    QTest::newRow("camera, RTP")
        << rtpCamera() << 5
        << block(QByteArray::fromHex("06e5bca0e4b889") + text8("pass1234")
                 + QByteArray::fromHex("03020001" "6a21" "03" "000000") + text8("rtsp://192.168.1.64/main")
                 + text8("rtsp://192.168.1.64/sub"));
    // A camera channel that is no number is accepted, while a port that is no number is refused in
    // textsThatDoNotFit.
    QTest::newRow("camera, channel that is no number")
        << QStringList{kName, "comboBox_SignalResType=IP视频信号", "lineEdit_Channel_2=x"}
        << 5 << block(text8("") + text8("") + QByteArray::fromHex("00000000" "2a02" "00" "000000") + text8("")
                      + text8(""));
    // The upper bounds are accepted; 65536 and 256 are refused in textsThatDoNotFit.
    QTest::newRow("camera, largest port and channel")
        << QStringList{kName, "comboBox_SignalResType=IP视频信号", "lineEdit_Port=65535", "lineEdit_Channel_2=255"}
        << 5 << block(text8("") + text8("") + QByteArray::fromHex("00000000" "ffff" "ff" "000000") + text8("")
                      + text8(""));
    // Blanks around the port and a leading plus on the channel are accepted. 1 is the smallest
    // port accepted; 0 is refused.
    QTest::newRow("camera, smallest port, blanks around")
        << QStringList{kName, "comboBox_SignalResType=IP视频信号", "lineEdit_Port= 1 ", "lineEdit_Channel_2=+7"}
        << 5 << block(text8("") + text8("") + QByteArray::fromHex("00000000" "0100" "07" "000000") + text8("")
                      + text8(""));
    // 2147483648 does not fit a qint32, but minus one it is the largest value; 2147483649 is
    // refused in textsThatDoNotFit.
    QTest::newRow("largest channel") << QStringList{kName, "comboBox_SignalResType=AHD信号", "lineEdit_Channel=2147483648"}
                                     << 2 << hostBlock("", 2147483647, 0, 0);
    // Minus one, -2147483647 becomes the smallest qint32; -2147483648 would go below it and is
    // refused.
    QTest::newRow("smallest channel")
        << QStringList{kName, "comboBox_SignalResType=AHD信号", "lineEdit_Channel=-2147483647"} << 2
        << hostBlock("", std::numeric_limits<qint32>::min(), 0, 0);
}

// Each row fills a fresh new dialog and presses OK. The dialog accepts only if no message box is
// recorded, the dialog hides and exactly one create signal is sent.
void TestSigResPropertyDlg::cmdTables()
{
    QFETCH(QStringList, steps);
    QFETCH(int, signalType);
    QFETCH(QByteArray, cmd);

    MessageBoxRecorder boxes;
    Dialog dlg(true);
    // fill returns an error text that is empty when every step could be applied; the text is
    // printed if a row cannot be filled.
    const QString error = fill(dlg.d.get(), steps);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    dlg.ok();

    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(!dlg.d->isVisible());
    QCOMPARE(dlg.edited.size(), 0);
    QCOMPARE(dlg.created.size(), 1);
    const SIGNAL_RESOURCE& r = dlg.created.first();
    QCOMPARE(r.length, 0);
    // A new record gets a non-null id.
    QVERIFY(!r.id.isNull());
    QCOMPARE(r.name, QStringLiteral("大厅电脑"));
    QCOMPARE(r.kind, int(ClientLib::RES_SIGNAL));
    QCOMPARE(r.signalType, signalType);
    QCOMPARE(cmdOf(r).toHex(), cmd.toHex());
    // No group was preset, so the record goes to the root group id carried by the lone group
    // entry.
    QCOMPARE(dlg.groups.first(), ClientLib::ROOT_SIGNAL_GROUP_ID);
}

// Walks the types in an order that returns to DHD after the camera page, so the boxes must
// reappear rather than merely stay as first shown.
void TestSigResPropertyDlg::checkBoxesFollowType()
{
    Dialog dlg(true);
    auto* audio = dlg.w<QCheckBox>("checkBox_Audio");
    auto* mouse = dlg.w<QCheckBox>("checkBox_RelativeMouse");
    auto* stack = dlg.w<QStackedWidget>("stackedWidget");
    // Taken before any switch, so it records the place with both boxes shown.
    const QPoint mousePlace = mouse->pos();

    const struct {
        const char* type;
        const char* page;
        bool boxes;
    } steps[] = {{"DHD信号", "page_1", true},   {"AHD信号", "page_1", false},  {"IP视频信号", "page_2", false},
                 {"DHD信号", "page_1", true},   {"音频信号", "page_1", false}, {"网络抓屏信号", "page_1", false},
                 {"模拟视频信号", "page_1", false}};
    for (const auto& step : steps) {
        QVERIFY(fill(dlg.d.get(), {QStringLiteral("comboBox_SignalResType=") + QString::fromUtf8(step.type)}).isEmpty());
        QCOMPARE(stack->currentWidget(), dlg.w<QWidget>(step.page));
        // Box visibility is compared only while the first page is current, where the boxes were
        // shown at start.
        if (stack->currentWidget() == dlg.w<QWidget>("page_1")) {
            QCOMPARE(audio->isVisible(), step.boxes);
            QCOMPARE(mouse->isVisible(), step.boxes);
        }
    }
    // The audio box keeps its place while hidden, so nothing shifts.
    QCOMPARE(mouse->pos(), mousePlace);
}

// The port column is the value after the final switch: ONVIF puts in 80 and the others 554,
// replacing the 9000 typed before it.
void TestSigResPropertyDlg::protocolShowsStreams_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<bool>("main");
    QTest::addColumn<bool>("sub");
    QTest::addColumn<QString>("port");
    QTest::newRow("none") << "未设置" << false << false << "554";
    QTest::newRow("ONVIF") << "ONVIF" << true << false << "80";
    QTest::newRow("RTP") << "RTP" << true << true << "554";
}

void TestSigResPropertyDlg::protocolShowsStreams()
{
    QFETCH(QString, protocol);
    QFETCH(bool, main);
    QFETCH(bool, sub);
    QFETCH(QString, port);

    Dialog dlg(true);
    // From another protocol, with a port typed meanwhile.
    const QString before = protocol == QLatin1String("RTP") ? QStringLiteral("ONVIF") : QStringLiteral("RTP");
    QVERIFY(fill(dlg.d.get(), {"comboBox_SignalResType=IP视频信号", "comboBox_Protocol=" + before,
                               "lineEdit_Port=9000", "comboBox_Protocol=" + protocol})
                .isEmpty());
    QCOMPARE(dlg.w<QWidget>("widget_Main")->isVisible(), main);
    QCOMPARE(dlg.w<QWidget>("widget_Sub")->isVisible(), sub);
    QCOMPARE(shown(dlg.d.get(), "lineEdit_Port"), port);
}

// While the default box is checked, both addresses are rebuilt from brand, camera address and
// channel whenever one of them changes.
void TestSigResPropertyDlg::defaultDerivesStreams()
{
    Dialog dlg(true);
    QWidget* form = dlg.d.get();
    auto streams = [form] { return QStringList{shown(form, "lineEdit_MainUrl"), shown(form, "lineEdit_SubUrl")}; };

    QVERIFY(fill(form, {"comboBox_SignalResType=IP视频信号", "comboBox_Protocol=RTP", "comboBox_CameraType=海康威视(hik)",
                        "lineEdit_CameraIP=192.168.1.64", "lineEdit_Channel_2=1"})
                .isEmpty());
    QCOMPARE(streams(), QStringList({"", ""})); // nothing until "默认" is checked

    QVERIFY(fill(form, {"checkBox_Default=1"}).isEmpty());
    // Channel 1 goes into both addresses; main and sub differ only in the stream part.
    QCOMPARE(streams(), QStringList({"rtsp://192.168.1.64/h264/ch1/main/av_stream",
                                     "rtsp://192.168.1.64/h264/ch1/sub/av_stream"}));
    QVERIFY(fill(form, {"lineEdit_Channel_2=2"}).isEmpty());
    QCOMPARE(streams(), QStringList({"rtsp://192.168.1.64/h264/ch2/main/av_stream",
                                     "rtsp://192.168.1.64/h264/ch2/sub/av_stream"}));
    QVERIFY(fill(form, {"lineEdit_CameraIP=192.168.1.65"}).isEmpty());
    QCOMPARE(streams(), QStringList({"rtsp://192.168.1.65/h264/ch2/main/av_stream",
                                     "rtsp://192.168.1.65/h264/ch2/sub/av_stream"}));
    QVERIFY(fill(form, {"comboBox_CameraType=大华(dahua)"}).isEmpty());
    // A different brand switches to a different address pattern with the same address and channel.
    QCOMPARE(streams(), QStringList({"rtsp://192.168.1.65/cam/realmonitor?channel=2&subtype=0",
                                     "rtsp://192.168.1.65/cam/realmonitor?channel=2&subtype=1"}));
    QVERIFY(fill(form, {"comboBox_CameraType=未设置"}).isEmpty());
    // The unset brand clears both addresses.
    QCOMPARE(streams(), QStringList({"", ""}));
    QVERIFY(fill(form, {"comboBox_CameraType=天视通(topsee)"}).isEmpty());
    const QStringList topsee{"rtsp://192.168.1.65/mpeg4", "rtsp://192.168.1.65/mpeg4cif"};
    QCOMPARE(streams(), topsee);

    // Unchecking changes nothing, and nothing follows the camera any more.
    QVERIFY(fill(form, {"checkBox_Default=0"}).isEmpty());
    QCOMPARE(streams(), topsee);
    QVERIFY(fill(form, {"lineEdit_CameraIP=10.1.1.1", "comboBox_CameraType=海康威视(hik)"}).isEmpty());
    QCOMPARE(streams(), topsee);

    // ONVIF takes the camera address as the main stream's.
    QVERIFY(fill(form, {"checkBox_Default=1", "comboBox_Protocol=ONVIF"}).isEmpty());
    // The ONVIF main field gets the bare camera address, with no scheme or path, and follows it
    // when it changes.
    QCOMPARE(shown(form, "lineEdit_MainUrl"), QStringLiteral("10.1.1.1"));
    QVERIFY(fill(form, {"lineEdit_CameraIP=10.1.1.2"}).isEmpty());
    QCOMPARE(shown(form, "lineEdit_MainUrl"), QStringLiteral("10.1.1.2"));
    // No protocol: the fields stay as they are.
    QVERIFY(fill(form, {"comboBox_Protocol=未设置", "lineEdit_CameraIP=10.1.1.3"}).isEmpty());
    QCOMPARE(shown(form, "lineEdit_MainUrl"), QStringLiteral("10.1.1.2"));
}

// Each expected list names only the fields the read-back must restore; fields it does not list are
// not checked.
void TestSigResPropertyDlg::editRoundTrip_data()
{
    QTest::addColumn<QStringList>("steps");     // what made the record
    QTest::addColumn<QString>("groupName");     // given with it
    QTest::addColumn<QStringList>("expected"); // fields shown for editing

    QTest::newRow("DHD") << dhdExample() << ""
                         << QStringList{"comboBox_SignalResType=DHD信号", "lineEdit_SignalResName=大厅电脑",
                                        "lineEdit_SignalResUrl=192.168.1.20", "lineEdit_Channel=2",
                                        "checkBox_Audio=1", "checkBox_RelativeMouse=1"};
    // The stored -1 reads back as the field's starting 0, so the minus one is undone.
    QTest::newRow("screen capture, untouched channel")
        << QStringList{kName, "comboBox_SignalResType=网络抓屏信号", "lineEdit_SignalResUrl=10.0.0.9"} << "一号厅"
        << QStringList{"comboBox_SignalResType=网络抓屏信号", "lineEdit_SignalResUrl=10.0.0.9", "lineEdit_Channel=0"};
    // The audio box comes back unchecked after reading a non-DHD record.
    QTest::newRow("AHD") << QStringList{kName, "comboBox_SignalResType=AHD信号", "lineEdit_SignalResUrl=10.0.0.7",
                                        "lineEdit_Channel=4"}
                         << "东区"
                         << QStringList{"comboBox_SignalResType=AHD信号", "lineEdit_Channel=4", "checkBox_Audio=0"};
    QTest::newRow("analogue") << QStringList{kName, "comboBox_SignalResType=模拟视频信号", "lineEdit_Channel=16"} << ""
                              << QStringList{"comboBox_SignalResType=模拟视频信号", "lineEdit_Channel=16"};
    QTest::newRow("audio") << QStringList{kName, "comboBox_SignalResType=音频信号", "lineEdit_SignalResUrl=10.0.0.3"}
                           << "" << QStringList{"comboBox_SignalResType=音频信号", "lineEdit_SignalResUrl=10.0.0.3"};
    // With no type, the type box shows an empty text.
    QTest::newRow("no type") << QStringList{kName, "lineEdit_SignalResUrl=10.0.0.4"} << ""
                             << QStringList{"comboBox_SignalResType=", "lineEdit_SignalResUrl=10.0.0.4"};
    // The default box reads back unchecked, and the stored addresses are shown as they were typed.
    QTest::newRow("camera, RTP") << rtpCamera() << "东区"
                                 << QStringList{"comboBox_SignalResType=IP视频信号", "comboBox_Protocol=RTP",
                                                "lineEdit_UserName=张三", "lineEdit_Password=pass1234",
                                                "comboBox_CameraType=雄迈(xm)", "lineEdit_CameraIP=192.168.1.64",
                                                "lineEdit_Channel_2=3", "lineEdit_Port=8554",
                                                "lineEdit_MainUrl=rtsp://192.168.1.64/main", "comboBox_MainUrl=H264",
                                                "lineEdit_SubUrl=rtsp://192.168.1.64/sub", "comboBox_SubUrl=H265",
                                                "checkBox_Default=0"};
    // The port typed after the protocol overrides the 80 that the switch put in, and it reads back
    // as typed.
    QTest::newRow("camera, ONVIF on its own port")
        << (onvifCamera() << "lineEdit_Port=8080") << ""
        << QStringList{"comboBox_Protocol=ONVIF", "lineEdit_Port=8080", "lineEdit_CameraIP=192.168.1.70",
                       "comboBox_MainUrl=H265", "lineEdit_MainUrl=http://192.168.1.70/onvif/device_service"};
    // With no streams stored, the camera address reads back empty, while port, brand and channel
    // still come back.
    QTest::newRow("camera, no protocol")
        << (unsetCamera() << "lineEdit_Port=8000") << ""
        << QStringList{"comboBox_Protocol=未设置", "lineEdit_CameraIP=", "lineEdit_Port=8000",
                       "comboBox_CameraType=海康威视(hik)", "lineEdit_Channel_2=1"};
}

// A new dialog writes the record and an edit dialog reads it and is checked field by field. On OK
// it must send back the same id, name and type and identical bytes, so reading and writing undo
// each other for every row.
void TestSigResPropertyDlg::editRoundTrip()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, groupName);
    QFETCH(QStringList, expected);

    MessageBoxRecorder boxes;
    Dialog writer(true);
    QVERIFY(fill(writer.d.get(), steps).isEmpty());
    writer.ok();
    QCOMPARE(writer.created.size(), 1);
    const SIGNAL_RESOURCE record = writer.created.first();

    Dialog editor(false);
    editor.d->setSignalRes(record, groupName);
    auto* group = editor.w<QComboBox>("comboBox_Group");
    // In edit mode the group box is disabled and holds one entry: the given name, or the no-group
    // entry when the name is empty.
    QVERIFY(!group->isEnabled());
    QCOMPARE(group->count(), 1);
    QCOMPARE(group->currentText(), groupName.isEmpty() ? QStringLiteral("无") : groupName);
    for (const QString& field : expected) {
        // Splits at the first '=', so a value that itself contains '=' stays whole.
        const int eq = field.indexOf(QLatin1Char('='));
        QCOMPARE(shown(editor.d.get(), field.left(eq)), field.mid(eq + 1));
    }
    // A record of type 0 leaves the type box with no selection rather than selecting the first
    // entry.
    if (record.signalType == 0)
        QCOMPARE(editor.w<QComboBox>("comboBox_SignalResType")->currentIndex(), -1);

    editor.ok();
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(!editor.d->isVisible());
    // Editing sends only the edit signal, never a create.
    QCOMPARE(editor.created.size(), 0);
    QCOMPARE(editor.edited.size(), 1);
    const SIGNAL_RESOURCE& back = editor.edited.first();
    QCOMPARE(back.id, record.id);
    QCOMPARE(back.length, 0);
    QCOMPARE(back.kind, int(ClientLib::RES_SIGNAL));
    QCOMPARE(back.name, record.name);
    QCOMPARE(back.signalType, record.signalType);
    QCOMPARE(cmdOf(back).toHex(), cmdOf(record).toHex());
}

// The refusal column holds the expected warning text, or is empty when OK should accept the
// record.
void TestSigResPropertyDlg::damagedBlockIsShownSafely_data()
{
    QTest::addColumn<int>("signalType");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("refusal"); // on OK; empty when it goes

    // Every byte 0xFF: a camera's first text claims 255 bytes and the next
    // one runs past the block; a host field holds no end.
    QTest::newRow("camera") << 5 << QStringList{"lineEdit_Password=", "comboBox_Protocol=未设置", "lineEdit_Port=0", "lineEdit_CameraIP="}
                            << "用户名超过255字节！";
    // The host field shows empty, the channel bytes read as -1 and show 0, and the nonzero flags
    // show both boxes checked.
    QTest::newRow("picture host") << 1
                                  << QStringList{"lineEdit_SignalResUrl=", "lineEdit_Channel=0", "checkBox_Audio=1",
                                                 "checkBox_RelativeMouse=1"}
                                  << "";
}

// Loads an edit dialog with every cmd byte set to 0xFF, checks what it shows, then presses OK.
void TestSigResPropertyDlg::damagedBlockIsShownSafely()
{
    QFETCH(int, signalType);
    QFETCH(QStringList, expected);
    QFETCH(QString, refusal);

    MessageBoxRecorder boxes;
    SIGNAL_RESOURCE record;
    record.id = QUuid::createUuid();
    record.name = QStringLiteral("旧摄像机");
    record.signalType = signalType;
    std::memset(record.cmd, 0xff, sizeof record.cmd);
    Dialog dlg(false);
    dlg.d->setSignalRes(record, QString());
    for (const QString& field : expected) {
        const int eq = field.indexOf(QLatin1Char('='));
        QCOMPARE(shown(dlg.d.get(), field.left(eq)), field.mid(eq + 1));
    }
    dlg.ok();
    if (refusal.isEmpty()) {
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(dlg.edited.size(), 1);
        // The rewritten block holds an empty host, channel -1 and both flags as 1: what was shown
        // goes back, not the damaged bytes.
        QCOMPARE(cmdOf(dlg.edited.first()).toHex(), hostBlock("", -1, 1, 1).toHex());
        return;
    }
    // An empty result means the recorder holds the one expected warning with this title and text;
    // otherwise the result describes the difference.
    const QString wrong = SignalTest::oneWarningMismatch(boxes, QStringLiteral("警告"), refusal);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QCOMPARE(dlg.sentCount(), 0);
}

void TestSigResPropertyDlg::textsThatDoNotFit_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("refusal"); // empty when accepted

    const QStringList rtp{kName, "comboBox_SignalResType=IP视频信号", "comboBox_Protocol=RTP"};
    const QStringList onvif{kName, "comboBox_SignalResType=IP视频信号", "comboBox_Protocol=ONVIF"};
    const QString total = QStringLiteral("用户名、密码和码流url合计超过242字节！");
    // The user name, password and both addresses add up to 100 + 42 + 50 + 50 = 242 bytes, the
    // largest total accepted.
    QTest::newRow("texts of 242 bytes")
        << (rtp + QStringList{"lineEdit_UserName=" + aText(100), "lineEdit_Password=" + aText(42), "lineEdit_MainUrl=" + aText(50), "lineEdit_SubUrl=" + aText(50)})
        << "";
    // One more password byte makes 243, which is over the total.
    QTest::newRow("texts of 243 bytes")
        << (rtp + QStringList{"lineEdit_UserName=" + aText(100), "lineEdit_Password=" + aText(43), "lineEdit_MainUrl=" + aText(50), "lineEdit_SubUrl=" + aText(50)})
        << total;
    // 81 characters of three UTF-8 bytes each make 243 bytes, so the total counts bytes, not
    // characters.
    QTest::newRow("Chinese counts in bytes")
        << (rtp + QStringList{"lineEdit_UserName=" + QString(81, QChar(0x5f20))}) << total;
    // A single text over 255 bytes gets its own warning; since 256 bytes also exceeds 242, that
    // check comes before the total.
    QTest::newRow("password of 256 bytes") << (rtp + QStringList{"lineEdit_Password=" + aText(256)}) << "密码超过255字节！";
    QTest::newRow("user name of 256 bytes") << (rtp + QStringList{"lineEdit_UserName=" + aText(256)}) << "用户名超过255字节！";
    QTest::newRow("sub stream of 256 bytes") << (rtp + QStringList{"lineEdit_SubUrl=" + aText(256)}) << "子码流url超过255字节！";
    // ONVIF writes the main address twice.
    QTest::newRow("ONVIF, main stream of 121 bytes") << (onvif + QStringList{"lineEdit_MainUrl=" + aText(121)}) << "";
    // Written twice, 121 bytes make 242 and pass, while 122 bytes make 244 and fail on the total.
    QTest::newRow("ONVIF, main stream of 122 bytes") << (onvif + QStringList{"lineEdit_MainUrl=" + aText(122)}) << total;
    QTest::newRow("ONVIF, main stream of 256 bytes")
        << (onvif + QStringList{"lineEdit_MainUrl=" + aText(256)}) << "主码流url超过255字节！";
    // Without a protocol the addresses are not written, so even 300 bytes pass.
    QTest::newRow("no protocol writes no addresses")
        << QStringList{kName, "comboBox_SignalResType=IP视频信号", "lineEdit_MainUrl=" + aText(300)} << "";

    // The host field is 16 bytes with a NUL after the text, so 15 bytes is the limit.
    QTest::newRow("host of 15 bytes")
        << QStringList{kName, "comboBox_SignalResType=DHD信号", "lineEdit_SignalResUrl=192.168.100.100"} << "";
    QTest::newRow("host of 16 bytes")
        << QStringList{kName, "comboBox_SignalResType=DHD信号", "lineEdit_SignalResUrl=192.168.100.1000"}
        << "信号源url超过15字节！";
    // Six characters of three bytes each make 18 bytes; the five in the next row make exactly 15.
    QTest::newRow("host of 18 bytes in 6 characters")
        << QStringList{kName, "comboBox_SignalResType=AHD信号", "lineEdit_SignalResUrl=一二三四五六"}
        << "信号源url超过15字节！";
    QTest::newRow("host of 15 bytes in 5 characters")
        << QStringList{kName, "comboBox_SignalResType=AHD信号", "lineEdit_SignalResUrl=一二三四五"} << "";

    // Numbers the block cannot hold are refused, never cut.
    const QString port = QStringLiteral("端口号须为1到65535之间的整数！");
    const QString cameraChannel = QStringLiteral("通道号须为0到255之间的整数！");
    const QStringList camera{kName, "comboBox_SignalResType=IP视频信号"};
    // Camera ports must lie between 1 and 65535 and camera channels between 0 and 255; empty and
    // non-numeric ports count as out of range.
    QTest::newRow("port 70000") << (rtp + QStringList{"lineEdit_Port=70000"}) << port;
    QTest::newRow("port 65536") << (onvif + QStringList{"lineEdit_Port=65536"}) << port;
    QTest::newRow("port 0") << (camera + QStringList{"lineEdit_Port=0"}) << port;
    QTest::newRow("port -1") << (camera + QStringList{"lineEdit_Port=-1"}) << port;
    // Twenty digits overflow even a 64-bit parse, and they still get the port warning.
    QTest::newRow("port of 20 digits") << (camera + QStringList{"lineEdit_Port=18446744073709551617"}) << port;
    QTest::newRow("port that is no number") << (camera + QStringList{"lineEdit_Port=端口"}) << port;
    QTest::newRow("port left empty") << (camera + QStringList{"lineEdit_Port="}) << port;
    QTest::newRow("camera channel 256") << (camera + QStringList{"lineEdit_Channel_2=256"}) << cameraChannel;
    QTest::newRow("camera channel -1") << (camera + QStringList{"lineEdit_Channel_2=-1"}) << cameraChannel;
    QTest::newRow("camera channel of 20 digits")
        << (camera + QStringList{"lineEdit_Channel_2=99999999999999999999"}) << cameraChannel;
    const QStringList host{kName, "comboBox_SignalResType=DHD信号", "lineEdit_SignalResUrl=10.0.0.5"};
    // Minus one, 2147483649 no longer fits a qint32, and -2147483648 falls below the smallest
    // value.
    QTest::newRow("channel 2147483649") << (host + QStringList{"lineEdit_Channel=2147483649"}) << "通道号超出范围！";
    QTest::newRow("channel -2147483648") << (host + QStringList{"lineEdit_Channel=-2147483648"}) << "通道号超出范围！";
    QTest::newRow("channel of 20 digits") << (host + QStringList{"lineEdit_Channel=-99999999999999999999"})
                                          << "通道号超出范围！";
}

// On refusal the dialog stays open, sends nothing, and every typed text field keeps its value.
void TestSigResPropertyDlg::textsThatDoNotFit()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, refusal);

    MessageBoxRecorder boxes;
    Dialog dlg(true);
    QVERIFY(fill(dlg.d.get(), steps).isEmpty());
    dlg.ok();
    if (refusal.isEmpty()) {
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(dlg.created.size(), 1);
        QVERIFY(!dlg.d->isVisible());
        return;
    }
    const QString wrong = SignalTest::oneWarningMismatch(boxes, QStringLiteral("警告"), refusal);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QCOMPARE(dlg.sentCount(), 0);
    QVERIFY(dlg.d->isVisible());
    // Nothing was cut: the texts stand as typed for the operator to mend.
    for (const QString& step : steps) {
        const int eq = step.indexOf(QLatin1Char('='));
        // Only line edits are compared, because combo steps are choices, not typed texts.
        if (step.startsWith(QLatin1String("lineEdit_")))
            QCOMPARE(shown(dlg.d.get(), step.left(eq)), step.mid(eq + 1));
    }
}

// Rows with an empty stored value expect the empty-name warning. TypedNames supplies typed names,
// each with the name to be stored, and each one is used once for a new dialog and once for an edit
// dialog.
void TestSigResPropertyDlg::emptyName_data()
{
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored"); // empty: refused
    QTest::newRow("new, empty") << true << "" << "";
    QTest::newRow("edit, empty") << false << "" << "";
    for (const TypedNames::Case& c : TypedNames::all(QStringLiteral("大厅电脑"))) {
        QTest::addRow("new, %s", c.tag) << true << c.typed << c.stored;
        QTest::addRow("edit, %s", c.tag) << false << c.typed << c.stored;
    }
}

void TestSigResPropertyDlg::emptyName()
{
    QFETCH(bool, isNew);
    QFETCH(QString, name);
    QFETCH(QString, stored);

    MessageBoxRecorder boxes;
    Dialog dlg(isNew);
    // The edit case loads a record first, so the dialog holds an existing id and name that the
    // typed name replaces.
    if (!isNew) {
        SIGNAL_RESOURCE record;
        record.id = QUuid::createUuid();
        record.name = QStringLiteral("旧名字");
        dlg.d->setSignalRes(record, QString());
    }
    // A host address is set so that only the name decides acceptance.
    QVERIFY(fill(dlg.d.get(), {"lineEdit_SignalResUrl=10.0.0.1"}).isEmpty());
    // setText puts the case's text in as given, the empty text included.
    dlg.w<QLineEdit>("lineEdit_SignalResName")->setText(name);
    dlg.ok();
    if (!stored.isEmpty()) {
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(dlg.sentCount(), 1);
        // A new dialog reports through the create signal and an edit dialog through the edit
        // signal.
        QCOMPARE((isNew ? dlg.created : dlg.edited).first().name, stored);
        return;
    }
    const QString wrong = SignalTest::oneWarningMismatch(boxes, QStringLiteral("警告"), QStringLiteral("名字不能为空！"));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QCOMPARE(dlg.sentCount(), 0);
    QVERIFY(dlg.d->isVisible());

    // Named now, it goes.
    QVERIFY(fill(dlg.d.get(), {"lineEdit_SignalResName=大厅电脑"}).isEmpty());
    // A refusal leaves the dialog usable: a second OK after naming it sends once and closes.
    dlg.ok();
    QCOMPARE(dlg.sentCount(), 1);
    QVERIFY(!dlg.d->isVisible());
}

void TestSigResPropertyDlg::groupOfNewSignal_data()
{
    // Without a preset the expected group is the root id; with one it is a fresh id made for the
    // row.
    QTest::addColumn<QString>("group"); // preset with setGroup; empty for none
    QTest::newRow("none") << "";
    QTest::newRow("preset") << "一号厅";
}

void TestSigResPropertyDlg::groupOfNewSignal()
{
    QFETCH(QString, group);

    Dialog dlg(true);
    auto* list = dlg.w<QComboBox>("comboBox_Group");
    const QUuid id = QUuid::createUuid();
    if (!group.isEmpty()) {
        // setGroup adds a second entry after the no-group one, selects it, centres its text and
        // leaves the box enabled.
        dlg.d->setGroup(group, id);
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->currentIndex(), 1);
        QCOMPARE(list->itemText(1), group);
        QCOMPARE(list->itemData(1, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        QVERIFY(list->isEnabled());
    }
    QVERIFY(fill(dlg.d.get(), {kName}).isEmpty());
    dlg.ok();
    QCOMPARE(dlg.created.size(), 1);
    // The sent group is the id given to setGroup, or the root id when none was preset.
    QCOMPARE(dlg.groups.first(), group.isEmpty() ? ClientLib::ROOT_SIGNAL_GROUP_ID : id);
}

VELMORANT_WIDGET_TEST_MAIN(TestSigResPropertyDlg)
#include "tst_sigrespropertydlg.moc"
