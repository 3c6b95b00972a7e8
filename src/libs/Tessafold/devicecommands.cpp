/*
 * Runs the device commands through the exchange function given at construction. Each public method
 * builds its request with DeviceFrame and calls ask, or post for the two commands that expect no
 * reply. It then checks the reply with accepted and decodes or encodes the record with
 * DeviceRecords. Outputs are written only after an accepted reply that holds enough bytes. The
 * twin flag changes only the logging: exchange failures are logged on the device-socket path only,
 * and decoded network fields only for the twins.
 */
#include "devicecommands.h"

#include "deviceframe.h"
#include "devicerecords.h"
#include "tessafoldlogging.h"
#include "wirewriter.h"

using namespace ClientLib;

namespace {
// The 32-bit word that some commands send as their whole payload, or as its head: a network index
// or a backup mask.
QByteArray i32Bytes(int netIndex)
{
    QByteArray out;
    WireWriter(out).i32(netIndex);
    return out;
}
} // namespace

bool DeviceCommands::post(DEV_CMDKEY command)
{
    // The reply argument is required by the exchange's signature but is never read here.
    QByteArray unused;
    return m_exchange(DeviceFrame::request(command), false, unused, 1000);
}

bool DeviceCommands::ask(DEV_CMDKEY command, const QByteArray& payload, int timeout, QByteArray& body)
{
    return m_exchange(DeviceFrame::request(command, payload), true, body, timeout);
}

bool DeviceCommands::accepted(DEV_CMDKEY command, const QByteArray& body, int need, QByteArray* payload)
{
    // A refusal is the caller's to report.
    if (DeviceFrame::status(body) != 0)
        return false;
    // A body under the 4 status bytes has already failed at status(), which returns a non-zero
    // value then.
    const QByteArray rest = DeviceFrame::payload(body);
    // need is the record size the caller will decode; 0 accepts any payload, an empty one
    // included.
    if (rest.size() < need) {
        qCWarning(lcTessafold) << "设备命令" << int(command) << "回复不完整：" << rest.size() << "字节，至少需要" << need;
        return false;
    }
    if (payload)
        *payload = rest;
    return true;
}

void DeviceCommands::logFailure(const char* text) const
{
    // Only the device-socket path logs exchange failures; the twins stay quiet.
    if (!m_twin)
        qCDebug(lcTessafold) << text;
}

bool DeviceCommands::reboot()
{
    return post(DEV_REBOOT);
}

bool DeviceCommands::clearConfig()
{
    return post(DEV_CLEAR_CONFIG);
}

bool DeviceCommands::getDevInfo(NET_SDK::DEVCFG& cfg)
{
    QByteArray body;
    QByteArray payload;
    // No payload is sent and 3000 ms are allowed; the record is decoded only once at least
    // kDevCfgSize bytes came back.
    if (!ask(DEV_GET_DEV_INFO, QByteArray(), 3000, body)
        || !accepted(DEV_GET_DEV_INFO, body, DeviceRecords::kDevCfgSize, &payload))
        return false;
    return DeviceRecords::readDevCfg(payload, &cfg);
}

bool DeviceCommands::SaveDevConfig(NET_SDK::DEVCFG& cfg)
{
    const QByteArray record = DeviceRecords::writeDevCfg(cfg);
    // Logs the functions as names and the encoded record as a frame dump before sending.
    if (!m_twin) {
        qCDebug(lcTessafold) << "SaveDevConfig" << cfg.functions;
        qCDebug(lcTessafoldFrames).noquote() << "SaveDevConfig" << frameDump(record);
    }
    QByteArray body;
    if (!ask(DEV_SAVE_DEV_CONFIG, record, 1000, body)) {
        logFailure("设备数据保存失败！");
        return false;
    }
    // Success needs status 0 only; any payload in the reply is ignored.
    return accepted(DEV_SAVE_DEV_CONFIG, body, 0);
}

bool DeviceCommands::getNetCfg(int netIndex, NET_SDK::NETCFG& cfg)
{
    QByteArray body;
    QByteArray payload;
    if (!ask(DEV_GET_NET_CFG, i32Bytes(netIndex), 3000, body)
        || !accepted(DEV_GET_NET_CFG, body, DeviceRecords::kNetCfgSize, &payload))
        return false;
    // accepted has already ensured kNetCfgSize bytes, so readNetCfg's own size check cannot fail
    // here and its result is not used.
    DeviceRecords::readNetCfg(payload, &cfg);
    if (m_twin) {
        qCDebug(lcTessafoldFrames) << "转换Ip:" << cfg.ip;
        qCDebug(lcTessafoldFrames) << "转换GateWay:" << cfg.gateway;
        qCDebug(lcTessafoldFrames) << "转换Mask:" << cfg.mask;
        qCDebug(lcTessafoldFrames) << "转换更多Ip地址:" << cfg.extraIps;
        qCDebug(lcTessafoldFrames) << "准换MAC:" << cfg.macText;
        qCDebug(lcTessafoldFrames) << "速度：" << cfg.speed;
    }
    return true;
}

bool DeviceCommands::SaveNetConfig(int netIndex, NET_SDK::NETCFG& cfg)
{
    qCDebug(lcTessafold) << "SaveNetConfig" << cfg.ip << cfg.gateway << cfg.mask << cfg.extraIps << cfg.macText;
    QByteArray body;
    // The payload is the index word followed by the whole network record.
    if (!ask(DEV_SAVE_NET_CONFIG, i32Bytes(netIndex) + DeviceRecords::writeNetCfg(cfg), 1000, body)) {
        logFailure("网络数据保存失败！");
        return false;
    }
    return accepted(DEV_SAVE_NET_CONFIG, body, 0);
}

bool DeviceCommands::LoadMDevConfig(tagMASTER_RESOURCE& m)
{
    QByteArray body;
    QByteArray payload;
    if (!ask(DEV_LOAD_MASTER_CONFIG, QByteArray(), 3000, body)
        || !accepted(DEV_LOAD_MASTER_CONFIG, body, DeviceRecords::kMasterHead, &payload))
        return false;
    if (!DeviceRecords::readMaster(payload, &m)) {
        qCWarning(lcTessafold) << "主控配置回复不完整：" << payload.size() << "字节";
        return false;
    }
    return true;
}

bool DeviceCommands::SaveMasterConfig(tagMASTER_RESOURCE& m)
{
    QByteArray record;
    // A record that writeMaster refuses (too many entries, or counts beyond the lists) is never
    // sent.
    if (!DeviceRecords::writeMaster(m, &record))
        return false;
    QByteArray body;
    return ask(DEV_SAVE_MASTER_CONFIG, record, 3000, body) && accepted(DEV_SAVE_MASTER_CONFIG, body, 0);
}

bool DeviceCommands::getVersionInfo(QString& version)
{
    QByteArray body;
    QByteArray payload;
    if (!ask(DEV_GET_VERSION, QByteArray(), 3000, body)
        || !accepted(DEV_GET_VERSION, body, DeviceRecords::kVersionSize, &payload))
        return false;
    return DeviceRecords::readVersion(payload, &version);
}

bool DeviceCommands::Backups(int mask, QByteArray& data)
{
    QByteArray body;
    QByteArray payload;
    if (!ask(DEV_BACKUP, i32Bytes(mask), 1000, body)) {
        logFailure("设备数据保存失败！");
        return false;
    }
    // A refused reply returns false without touching data.
    if (!accepted(DEV_BACKUP, body, 0, &payload))
        return false;
    // data is replaced only on success, with the whole payload, whatever its length.
    data = payload;
    return true;
}

bool DeviceCommands::Restore(int mask, const char* data, int n)
{
    // A negative count, or a positive count with no bytes, is refused before anything is sent; n
    // == 0 sends an empty backup.
    if (n < 0 || (n > 0 && !data)) {
        qCWarning(lcTessafold) << "还原数据无效：" << n << "字节";
        return false;
    }
    QByteArray payload;
    // The payload is the mask word, the byte-count word, then the bytes; for example, n = 100
    // gives a 108-byte payload.
    payload.reserve(8 + n);
    WireWriter w(payload);
    w.i32(mask);
    w.i32(n);
    w.raw(data, n);
    QByteArray body;
    if (!ask(DEV_RESTORE, payload, 1000, body)) {
        logFailure("设备数据保存失败！");
        return false;
    }
    return accepted(DEV_RESTORE, body, 0);
}
