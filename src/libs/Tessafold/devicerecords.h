#pragma once

#include "clientlib.h"
#include "netsdk.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The device records on the wire and back. Pure functions: the readers take
// the reply's bytes after its status word, check that the whole record is
// there before touching the output, and never read past what they are given.
class DeviceRecords
{
public:
    static constexpr int kNetCfgSize = 132;
    static constexpr int kDevCfgSize = 32;
    static constexpr int kMasterHead = 20;
    static constexpr int kMasterEntry = 28;
    static constexpr int kVersionSize = 24;
    // Counts of the master record are single bytes.
    static constexpr int kMaxMasterEntries = 255;

    // Names of the set function bits, always in the same order.
    static QStringList functionNames(quint16 mask);
    // OR of the bits whose names occur (exact comparison); unknown names add nothing.
    static int functionMask(const QStringList& names);
    // "00-1a-2b-3c-4d-5e"
    static QString macText(const QByteArray& mac);

    static bool readNetCfg(const QByteArray& in, NET_SDK::NETCFG* cfg);
    static QByteArray writeNetCfg(const NET_SDK::NETCFG& cfg);

    static bool readDevCfg(const QByteArray& in, NET_SDK::DEVCFG* cfg);
    static QByteArray writeDevCfg(const NET_SDK::DEVCFG& cfg);

    // Copies the head and appends the entries to the record's lists.
    static bool readMaster(const QByteArray& in, ClientLib::tagMASTER_RESOURCE* m);
    // False, with a log line, when a count is larger than its list or a list
    // holds more entries than a one-byte count can say.
    static bool writeMaster(const ClientLib::tagMASTER_RESOURCE& m, QByteArray* out);

    // The 24-byte version text up to its first NUL, without line breaks.
    static bool readVersion(const QByteArray& in, QString* version);
};
