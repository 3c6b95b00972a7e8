/*
 * Turns the coded fields of the resource records into the texts the console's combo boxes hold,
 * and back again. It also builds a camera's RTSP address from a per-brand template, and packs and
 * unpacks a signal's 256-byte parameter block in its two layouts. Every code-to-text lookup goes
 * through textOf and every parser through codeOf, each bounded by a range of codes and by the
 * table's length. The camera, protocol and device-type fields map codes or texts outside their
 * range to a fixed fallback, so every code shows as some entry and every text parses to some code.
 * The block readers and writers use WireReader and WireWriter in the same field order.
 */
#include "codetables.h"

#include "tessafoldlogging.h"
#include "wirereader.h"
#include "wirewriter.h"

#include <QStringList>

#include <cstring>

using namespace ClientLib;

namespace {

// Indexed by code: entry i is the text of code i, so an entry's place must not change while the
// codes keep their values.
const char* const kSignalLong[] = {"Unset", "DHD信号", "AHD信号", "模拟视频信号",
                                   "网络抓屏信号", "IP视频信号", "音频信号"};
const char* const kSignalShort[] = {"Unset", "DHD", "AHD", "CV", "NET", "IPC", "AUDIO"};
const char* const kCamera[] = {"未设置", "海康威视(hik)", "大华(dahua)", "雄迈(xm)",
                               "宇视(uniview)", "天地伟业(tiandy)", "科达(kedacom)",
                               "天视通(topsee)"};
const char* const kProtocol[] = {"未设置", "ONVIF", "RTP"};
const char* const kMdev[] = {"无", "音频输出", "IPC转发", "回显服务", "串口服务"};

// Main and sub stream templates of brands 1-7.
const char* const kRtsp[][2] = {
    {"rtsp://%1/h264/ch%2/main/av_stream", "rtsp://%1/h264/ch%2/sub/av_stream"},
    {"rtsp://%1/cam/realmonitor?channel=%2&subtype=0", "rtsp://%1/cam/realmonitor?channel=%2&subtype=1"},
    {"rtsp://%1/user=%1&password=%1&channel=%2&stream=0.sdp?real_stream",
     "rtsp://%1/user=%1&password=%1&channel=%2&stream=1.sdp?real_stream"},
    {"rtsp://%1/media/video1", "rtsp://%1/media/video2"},
    {"rtsp://%1/1", "rtsp://%1/2"},
    {"rtsp://%1/id=0", "rtsp://%1/id=1"},
    {"rtsp://%1/mpeg4", "rtsp://%1/mpeg4cif"},
};

// Empty text for a code outside [first, last] or past the table's end, so a range wider than the
// table cannot index out of it.
template <size_t N>
QString textOf(const char* const (&table)[N], int code, int first, int last)
{
    if (code < first || code > last || size_t(code) >= N)
        return QString();
    return QString::fromUtf8(table[code]);
}

// Code of `text` among table[first..last], or -1.
template <size_t N>
int codeOf(const char* const (&table)[N], const QString& text, int first, int last)
{
    // The first match wins. The search also stops at the table's end, and gives -1 when first >
    // last or nothing matches.
    for (int i = first; i <= last && size_t(i) < N; ++i)
        if (text == QString::fromUtf8(table[i]))
            return i;
    return -1;
}

} // namespace

QString CodeTables::signalType(int code)
{
    return textOf(kSignalLong, code, SIGTYPE_UNSET, SIGTYPE_AUDIO);
}

int CodeTables::signalTypeParse(const QString& text)
{
    // An empty text is the unset code, not -1; a text that matches no entry from DHD on gives -1.
    if (text.isEmpty())
        return SIGTYPE_UNSET;
    // "Unset" is not a choice the pages offer; it parses as unknown.
    return codeOf(kSignalLong, text, SIGTYPE_DHD, SIGTYPE_AUDIO);
}

QString CodeTables::simpleSignalType(int code)
{
    return textOf(kSignalShort, code, SIGTYPE_UNSET, SIGTYPE_AUDIO);
}

QString CodeTables::cameraType(int code)
{
    // Codes outside CAMERA_NONE..CAMERA_KEDACOM, negative ones included, show as the CAMERA_TOPSEE
    // entry, so the lookup never comes back empty.
    if (code < CAMERA_NONE || code > CAMERA_KEDACOM)
        code = CAMERA_TOPSEE;
    return textOf(kCamera, code, CAMERA_NONE, CAMERA_TOPSEE);
}

int CodeTables::cameraTypeParse(const QString& text)
{
    // The search stops before CAMERA_TOPSEE: its own text and any unknown text both land on the
    // fallback, which matches cameraType.
    const int code = codeOf(kCamera, text, CAMERA_NONE, CAMERA_KEDACOM);
    return code < 0 ? CAMERA_TOPSEE : code;
}

QString CodeTables::protocol(int code)
{
    // Any code but none or ONVIF shows as RTP, so an unknown protocol code reads as RTP.
    if (code != PROTOCOL_NONE && code != PROTOCOL_ONVIF)
        code = PROTOCOL_RTP;
    return textOf(kProtocol, code, PROTOCOL_NONE, PROTOCOL_RTP);
}

int CodeTables::protocolParse(const QString& text)
{
    // Only the none and ONVIF texts are searched; the RTP text and anything unknown both parse to
    // PROTOCOL_RTP.
    const int code = codeOf(kProtocol, text, PROTOCOL_NONE, PROTOCOL_ONVIF);
    return code < 0 ? PROTOCOL_RTP : code;
}

QString CodeTables::mdevType(int code)
{
    // Codes outside MDEV_AUDIO_OUT..MDEV_SERIAL, negative or too large, show as the none entry.
    if (code < MDEV_AUDIO_OUT || code > MDEV_SERIAL)
        code = MDEV_NONE;
    return textOf(kMdev, code, MDEV_NONE, MDEV_SERIAL);
}

int CodeTables::mdevTypeParse(const QString& text)
{
    // The none text itself is not searched: it and any unknown text both parse to MDEV_NONE.
    const int code = codeOf(kMdev, text, MDEV_AUDIO_OUT, MDEV_SERIAL);
    return code < 0 ? MDEV_NONE : code;
}

QString CodeTables::rtspString(int brand, const QString& host, int channel, bool mainStream)
{
    // Row brand - 1 holds the brand's pair of templates; brands outside CAMERA_HIK..CAMERA_TOPSEE
    // have no row and give an empty address.
    if (brand < CAMERA_HIK || brand > CAMERA_TOPSEE)
        return QString();
    QString url = QString::fromUtf8(kRtsp[brand - 1][mainStream ? 0 : 1]);
    // Brand 3 marks host, user and password all "%1"; all three get the host.
    url.replace(QLatin1String("%1"), host);
    url.replace(QLatin1String("%2"), QString::number(channel));
    return url;
}

qint32 CodeTables::readSignalBlock(const unsigned char* cmd, tagSIGNAL& out)
{
    // The host field comes first, then reserved, channel, the audio word and the relative-mouse
    // word as 32-bit integers. The reader is bounded to the block's 256 bytes.
    WireReader r(reinterpret_cast<const char*>(cmd), kBlockSize);
    r.copy(out.host, int(sizeof out.host));
    out.reserved = r.i32();
    out.channel = r.i32();
    // The audio word is returned raw to the caller; out.audio only records whether it is non-zero.
    const qint32 audio = r.i32();
    out.relativeMouse = r.i32() != 0;
    out.audio = audio != 0;
    // Checked after all the reads, so the other fields stay filled in and only the host is
    // cleared.
    if (!std::memchr(out.host, 0, sizeof out.host)) {
        qCWarning(lcTessafold) << "signal block: picture host field has no end; read as empty";
        std::memset(out.host, 0, sizeof out.host);
    }
    return audio;
}

void CodeTables::writeSignalBlock(const tagSIGNAL& in, unsigned char* cmd)
{
    // The block is zeroed first, so every byte after the written fields reads back as zero.
    std::memset(cmd, 0, kBlockSize);
    QByteArray out;
    WireWriter w(out);
    char host[sizeof in.host];
    // Keep room for the NUL: a 16-byte text would not read back.
    putFixedText(host, int(sizeof host) - 1, fixedText(in.host, int(sizeof in.host)));
    // The last byte is set to NUL whatever the input's length, so the field always ends within
    // itself.
    host[sizeof host - 1] = 0;
    w.raw(host, int(sizeof host));
    w.i32(in.reserved);
    w.i32(in.channel);
    w.i32(in.audio ? 1 : 0);
    w.i32(in.relativeMouse ? 1 : 0);
    // The bytes are built in a QByteArray and copied over the start of the zeroed block, in the
    // order readSignalBlock reads them.
    std::memcpy(cmd, out.constData(), size_t(out.size()));
}

bool CodeTables::readIpc(const unsigned char* cmd, IPC& out)
{
    WireReader r(reinterpret_cast<const char*>(cmd), kBlockSize);
    // Fields go into a fresh IPC first. On a bad length, out gets the fields read before it and
    // defaults after it, not its old values.
    IPC ipc;
    ipc.userName = r.text8();
    ipc.password = r.text8();
    ipc.cameraType = r.u8();
    ipc.protocol = r.u8();
    ipc.mainCodec = r.u8();
    ipc.subCodec = r.u8();
    ipc.port = r.u16();
    ipc.channel = r.u8();
    r.copy(ipc.reserved, int(sizeof ipc.reserved));
    ipc.mainUrl = r.text8();
    ipc.subUrl = r.text8();
    // The log and the result come from a single check made after all the reads.
    if (!r.ok())
        qCWarning(lcTessafold) << "camera block: a text length runs past the 256-byte block";
    out = ipc;
    return r.ok();
}

bool CodeTables::writeIpc(const IPC& in, unsigned char* cmd)
{
    std::memset(cmd, 0, kBlockSize);
    // The texts are encoded once, so the size checks and the writes see the same bytes.
    const QByteArray texts[] = {in.userName.toUtf8(), in.password.toUtf8(), in.mainUrl.toUtf8(),
                                in.subUrl.toUtf8()};
    int total = 0;
    for (const QByteArray& t : texts) {
        // Each text carries a one-byte length, so 255 bytes is the most one can hold; for example,
        // a 300-byte address is refused.
        if (t.size() > 255)
            return false;
        total += t.size();
    }
    // Both checks run before any byte is written, so on false the block stays zeroed and nothing
    // past kBlockSize is copied.
    if (total > kBlockSize - 14)
        return false;
    QByteArray out;
    WireWriter w(out);
    auto text8 = [&w](const QByteArray& t) {
        w.u8(quint8(t.size()));
        w.raw(t);
    };
    // The write order is user, password, the four codes, port, channel, reserved, main address and
    // sub address, the same order readIpc reads.
    text8(texts[0]);
    text8(texts[1]);
    w.u8(in.cameraType);
    w.u8(in.protocol);
    w.u8(in.mainCodec);
    w.u8(in.subCodec);
    w.u16(in.port);
    w.u8(in.channel);
    w.raw(in.reserved, int(sizeof in.reserved));
    text8(texts[2]);
    text8(texts[3]);
    std::memcpy(cmd, out.constData(), size_t(out.size()));
    return true;
}
