// The device record readers under arbitrary reply bytes: each must judge
// the bytes by their size alone, never read past them, and what it accepts
// must write back to the bytes it came from (the fields the console keeps;
// a cell address without its NUL is read as no address).

#include "devicerecords.h"

#include <cstdlib>
#include <cstring>

namespace {
void check(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray in(reinterpret_cast<const char*>(data), int(size));

    NET_SDK::NETCFG net;
    const bool netOk = DeviceRecords::readNetCfg(in, &net);
    check(netOk == (in.size() >= DeviceRecords::kNetCfgSize));
    if (netOk) {
        check(net.mac == in.mid(120, 6) && net.macText.size() == 17);
        const QByteArray out = DeviceRecords::writeNetCfg(net);
        check(out.size() == DeviceRecords::kNetCfgSize && out.mid(120, 6) == in.mid(120, 6)
              && out.mid(128, 4) == in.mid(128, 4) && out.at(127) == 1);
    }

    NET_SDK::DEVCFG cfg;
    const bool cfgOk = DeviceRecords::readDevCfg(in, &cfg);
    check(cfgOk == (in.size() >= DeviceRecords::kDevCfgSize));
    if (cfgOk) {
        const QByteArray out = DeviceRecords::writeDevCfg(cfg);
        const quint16 mask = quint16(quint8(in.at(2)) | (quint8(in.at(3)) << 8)) & 0x37F;
        check(out.size() == DeviceRecords::kDevCfgSize && out.left(2) == in.left(2)
              && out.mid(4, 4) == in.mid(4, 4) && out.mid(8) == QByteArray(24, '\0')
              && quint8(out.at(2)) == (mask & 0xFF) && quint8(out.at(3)) == (mask >> 8));
    }

    ClientLib::tagMASTER_RESOURCE m;
    const bool masterOk = DeviceRecords::readMaster(in, &m);
    if (masterOk) {
        const int used = DeviceRecords::kMasterHead + DeviceRecords::kMasterEntry * (m.nodeCount + m.extraCount);
        check(in.size() >= used && m.nodes.size() == m.nodeCount && m.extra.size() == m.extraCount);
        // Every address is a C text; one that came without a NUL comes back empty.
        QByteArray expected = in.left(used);
        for (int i = 0; i < m.nodeCount; ++i) {
            const int at = DeviceRecords::kMasterHead + DeviceRecords::kMasterEntry * i;
            check(std::memchr(m.nodes.at(i).ip, 0, sizeof m.nodes.at(i).ip) != nullptr);
            if (!std::memchr(expected.constData() + at, 0, 20))
                expected.replace(at, 20, QByteArray(20, '\0'));
        }
        QByteArray out;
        check(DeviceRecords::writeMaster(m, &out) && out == expected);
    } else {
        check(m.nodes.isEmpty() && m.extra.isEmpty() && m.nodeCount == 0);
    }

    QString version = QStringLiteral("kept");
    const bool versionOk = DeviceRecords::readVersion(in, &version);
    check(versionOk == (in.size() >= DeviceRecords::kVersionSize));
    check(versionOk ? !version.contains(QLatin1Char('\n')) && !version.contains(QLatin1Char('\r'))
                    : version == QStringLiteral("kept"));
    return 0;
}
