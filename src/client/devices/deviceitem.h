#pragma once

#include "netsdk.h"

#include <QString>

// The device page's record of one listed device: its two records as read
// from the device, and its firmware version text. A row added by hand and
// never answered has no MAC bytes in `netCfg`.
struct DEVICE_ITEM
{
    NET_SDK::NETCFG netCfg;
    NET_SDK::DEVCFG devCfg;
    QString version;
};
