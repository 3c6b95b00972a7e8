/*
 * Registers the device-task result map for use in queued cross-thread signals.
 */
#include "devices/devicetaskresults.h"

#include <QMetaType>

void registerDeviceTaskResults()
{
    qRegisterMetaType<QMap<QString, bool>>("QMap<QString, bool>");
}
