#pragma once

#include "clientlib.h"
#include "netsdk.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The device commands, over whichever connection carries device frames:
// DevMgr's device socket, or the data-server connection for the twins on
// TessafoldManage. Builds each request, runs one exchange and decodes the
// reply; an output is written only when the device answered with status 0
// and the whole record.
class DeviceCommands
{
public:
    // One request/reply exchange: (request, wait, reply, timeout in ms). On
    // success `reply` holds exactly [u32 status][payload].
    using Exchange = std::function<bool(const QByteArray&, bool, QByteArray&, int)>;

    // `twin`: the data-server twins, which log a little differently.
    DeviceCommands(Exchange exchange, bool twin) : m_exchange(std::move(exchange)), m_twin(twin) {}

    bool reboot();
    bool clearConfig();
    bool getDevInfo(NET_SDK::DEVCFG& cfg);
    bool SaveDevConfig(NET_SDK::DEVCFG& cfg);
    bool getNetCfg(int netIndex, NET_SDK::NETCFG& cfg);
    bool SaveNetConfig(int netIndex, NET_SDK::NETCFG& cfg);
    bool LoadMDevConfig(ClientLib::tagMASTER_RESOURCE& m);
    bool SaveMasterConfig(ClientLib::tagMASTER_RESOURCE& m);
    bool getVersionInfo(QString& version);
    bool Backups(int mask, QByteArray& data);
    bool Restore(int mask, const char* data, int n);

private:
    // Sends a request that gets no reply.
    bool post(ClientLib::DEV_CMDKEY command);
    // Runs the exchange; false when it failed. `body` gets [status][payload].
    bool ask(ClientLib::DEV_CMDKEY command, const QByteArray& payload, int timeout, QByteArray& body);
    // The reply's payload when the status is 0 and it holds at least `need`
    // bytes; logs why not otherwise.
    static bool accepted(ClientLib::DEV_CMDKEY command, const QByteArray& body, int need,
                         QByteArray* payload = nullptr);
    void logFailure(const char* text) const;

    Exchange m_exchange;
    bool m_twin;
};
