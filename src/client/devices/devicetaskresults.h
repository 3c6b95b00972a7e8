#pragma once

#include <QMap>
#include <QString>

// What a task over several devices reports: device address (IPv4 text) to
// success. Maps iterate by address, so every list made from one is sorted.
using DeviceTaskResults = QMap<QString, bool>;

// Registers the map as "QMap<QString, bool>" so that it can cross threads
// in queued signals (the firmware upload's results). Any number of calls.
void registerDeviceTaskResults();
