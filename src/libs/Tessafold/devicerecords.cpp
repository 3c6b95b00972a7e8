/*
 * Encodes and decodes the records carried in device-command payloads. These are the network
 * record, whose text fields sit at fixed offsets, and the device record, whose function bit mask
 * is shown as names. They also include the master-control record, a head followed by node and
 * extra entries, and the version text. Each reader checks the length before writing its output, so
 * a short record leaves that output untouched. The writers produce the layout the readers expect.
 */
#include "devicerecords.h"

#include "helper.h"
#include "resourcecodec.h"
#include "tessafoldlogging.h"
#include "wirereader.h"
#include "wirewriter.h"

namespace {

// One function bit of the device record and the name shown for it.
struct FunctionName {
    quint16 bit;
    const char* text;
};

// The order in which function lists are shown.
const FunctionName kFunctions[] = {
    {NET_SDK::FUNC_VIDEO_IN, "视频输入"},
    {NET_SDK::FUNC_VIDEO_OUT, "视频输出"},
    {NET_SDK::FUNC_DATA_SERVER, "数据服务器"},
    {NET_SDK::FUNC_IPC_SERVER, "IPC服务器"},
    {NET_SDK::FUNC_PREVIEW_FORWARD, "预览转发"},
    {NET_SDK::FUNC_MASTER, "主控"},
    {NET_SDK::FUNC_KVM, "KVM"},
    {NET_SDK::FUNC_AUDIO_OUT, "音频输出"},
    {NET_SDK::FUNC_AUDIO_IN, "音频输入"},
};

// Field offsets of the network record.
constexpr int kIp = 0;
// Each address field is 20 bytes wide; the extra addresses take 60 bytes, up to the MAC at 120.
constexpr int kGateway = 20;
constexpr int kMask = 40;
constexpr int kExtraIps = 60;
constexpr int kMac = 120;
constexpr int kSetFlag = 127;
constexpr int kSpeed = 128;

} // namespace

QStringList DeviceRecords::functionNames(quint16 mask)
{
    QStringList names;
    // Names come out in table order whatever the bit order; bits with no entry are dropped.
    for (const FunctionName& f : kFunctions)
        if (mask & f.bit)
            names.append(QString::fromUtf8(f.text));
    return names;
}

int DeviceRecords::functionMask(const QStringList& names)
{
    int mask = 0;
    // Unknown names are ignored and duplicates set the same bit, so functionMask(functionNames(m))
    // keeps only the known bits of m.
    for (const FunctionName& f : kFunctions)
        if (names.contains(QString::fromUtf8(f.text), Qt::CaseSensitive))
            mask |= f.bit;
    return mask;
}

QString DeviceRecords::macText(const QByteArray& mac)
{
    QStringList pairs;
    // Each byte becomes two hex digits, so six MAC bytes give six pairs joined by five dashes.
    for (char b : mac)
        pairs.append(Helper::DecimalToStrHex(quint8(b), 2));
    return pairs.join(QLatin1Char('-'));
}

bool DeviceRecords::readNetCfg(const QByteArray& in, NET_SDK::NETCFG* cfg)
{
    // cfg is left untouched on a short record.
    if (in.size() < kNetCfgSize)
        return false;
    const char* p = in.constData();
    cfg->ip = fixedText(p + kIp, 20);
    cfg->gateway = fixedText(p + kGateway, 20);
    cfg->mask = fixedText(p + kMask, 20);
    cfg->extraIps = fixedText(p + kExtraIps, 60);
    cfg->mac = in.mid(kMac, 6);
    // Replaced, not appended to: a record read twice keeps one MAC text.
    cfg->macText = macText(cfg->mac);
    // Speed is a 32-bit word at offset 128; the reserved byte and the set flag before it are not
    // read back.
    WireReader r(in, kSpeed);
    cfg->speed = r.i32();
    return true;
}

QByteArray DeviceRecords::writeNetCfg(const NET_SDK::NETCFG& cfg)
{
    // The text fields in place, the rest appended in wire order.
    QByteArray out(kMac, '\0');
    // The buffer starts as 120 zero bytes, the space of the four text fields, so the appends below
    // begin at the MAC offset.
    char* p = out.data();
    putFixedText(p + kIp, 20, cfg.ip);
    putFixedText(p + kGateway, 20, cfg.gateway);
    putFixedText(p + kMask, 20, cfg.mask);
    putFixedText(p + kExtraIps, 60, cfg.extraIps);
    WireWriter w(out);
    const QByteArray mac = cfg.mac.left(6);
    w.raw(mac);
    // A MAC shorter than 6 bytes is padded with zeros, so the flag and the speed keep their
    // offsets.
    w.zeros(6 - mac.size());
    // Ties the append order to the offsets: MAC at 120-125, reserved at 126, flag at 127, speed at
    // 128-131, 132 bytes in all.
    static_assert(kSetFlag == kMac + 7 && kSpeed == kSetFlag + 1, "network record layout");
    w.u8(0); // reserved
    // The set flag goes out as 1 on every write.
    w.u8(1); // set flag
    w.i32(cfg.speed);
    return out;
}

bool DeviceRecords::readDevCfg(const QByteArray& in, NET_SDK::DEVCFG* cfg)
{
    WireReader r(in);
    // The whole record length is required before any field of cfg is written.
    if (!r.need(kDevCfgSize))
        return false;
    cfg->reserved = r.i16();
    // The bit mask becomes names at once, so bits with no name are lost.
    cfg->functions = functionNames(r.u16());
    cfg->inputType = r.i8();
    cfg->inputCount = r.i8();
    cfg->outputCount = r.i8();
    cfg->reserved2 = r.i8();
    r.copy(cfg->reserved3, sizeof cfg->reserved3);
    return true;
}

QByteArray DeviceRecords::writeDevCfg(const NET_SDK::DEVCFG& cfg)
{
    QByteArray out;
    WireWriter w(out);
    w.u16(quint16(cfg.reserved));
    w.u16(quint16(functionMask(cfg.functions)));
    w.u8(quint8(cfg.inputType));
    w.u8(quint8(cfg.inputCount));
    w.u8(quint8(cfg.outputCount));
    w.u8(quint8(cfg.reserved2));
    // reserved3 is not sent; everything up to kDevCfgSize goes out as zeros.
    w.zeros(kDevCfgSize - out.size());
    return out;
}

bool DeviceRecords::readMaster(const QByteArray& in, ClientLib::tagMASTER_RESOURCE* m)
{
    WireReader r(in);
    // The head is read into a local, so m stays untouched unless the head and every announced
    // entry are present.
    ClientLib::tagMASTER_RESOURCE head;
    head.reserved = r.u8();
    head.reserved2 = r.u8();
    head.wallType = r.u8();
    head.hdmiOut = r.u8();
    head.reserved3 = r.i16();
    head.nodeCount = r.u8();
    head.extraCount = r.u8();
    r.copy(&head.geometry, sizeof head.geometry);
    // Both counts are one byte. Example: 4 nodes and 1 extra need 5 entries' worth of bytes after
    // the head.
    if (!r.ok() || !r.need(qint64(kMasterEntry) * (head.nodeCount + head.extraCount)))
        return false;

    m->reserved = head.reserved;
    m->reserved2 = head.reserved2;
    m->wallType = head.wallType;
    m->hdmiOut = head.hdmiOut;
    m->reserved3 = head.reserved3;
    m->nodeCount = head.nodeCount;
    m->extraCount = head.extraCount;
    m->geometry = head.geometry;
    for (int i = 0; i < head.nodeCount; ++i) {
        ClientLib::NODE node;
        // Each entry is copied byte for byte into its struct; only the node's address field is
        // then checked.
        r.copy(&node, sizeof node);
        // Pages read the address as a C text.
        if (ResourceCodec::terminateField(node.ip, int(sizeof node.ip)))
            qCWarning(lcTessafold) << "主控配置节点" << node.row << node.col << "没有地址文本，已清空";
        m->nodes.append(node);
    }
    for (int i = 0; i < head.extraCount; ++i) {
        ClientLib::MASTER_EXTRA entry;
        r.copy(&entry, sizeof entry);
        m->extra.append(entry);
    }
    return true;
}

bool DeviceRecords::writeMaster(const ClientLib::tagMASTER_RESOURCE& m, QByteArray* out)
{
    // Lists longer than kMaxMasterEntries are refused before anything is encoded.
    if (m.nodes.size() > kMaxMasterEntries || m.extra.size() > kMaxMasterEntries) {
        qCWarning(lcTessafold) << "主控配置条目过多，无法发送：节点" << m.nodes.size() << "附加" << m.extra.size()
                   << "（每类至多" << kMaxMasterEntries << "）";
        return false;
    }
    // Counts below the list sizes send only the first entries; counts above them would read past
    // the lists, so they are refused.
    if (m.nodeCount > m.nodes.size() || m.extraCount > m.extra.size()) {
        qCWarning(lcTessafold) << "主控配置条目数与列表不符：节点" << m.nodeCount << "/" << m.nodes.size() << "附加"
                   << m.extraCount << "/" << m.extra.size();
        return false;
    }
    QByteArray bytes;
    bytes.reserve(kMasterHead + kMasterEntry * (m.nodeCount + m.extraCount));
    WireWriter w(bytes);
    w.u8(m.reserved);
    w.u8(m.reserved2);
    w.u8(m.wallType);
    w.u8(m.hdmiOut);
    w.u16(quint16(m.reserved3));
    w.u8(m.nodeCount);
    w.u8(m.extraCount);
    w.raw(&m.geometry, sizeof m.geometry);
    // Entries go out as their raw struct bytes, the same form readMaster copies them back from.
    w.raw(m.nodes.constData(), int(sizeof(ClientLib::NODE)) * m.nodeCount);
    w.raw(m.extra.constData(), int(sizeof(ClientLib::MASTER_EXTRA)) * m.extraCount);
    *out = bytes;
    return true;
}

bool DeviceRecords::readVersion(const QByteArray& in, QString* version)
{
    if (in.size() < kVersionSize)
        return false;
    QString text = fixedText(in.constData(), kVersionSize);
    // Line breaks are removed anywhere in the text, not just at its end.
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    *version = text;
    return true;
}
