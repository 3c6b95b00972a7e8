#pragma once

#include "netsdk.h"

#include <QList>
#include <QString>
#include <QStringList>

class QCheckBox;
class QGridLayout;

// What the single and the batch settings dialogs share in turning their
// forms into a device configuration.
class DeviceConfigForm
{
public:
    DeviceConfigForm() = delete;

    // The highest input count the dialogs send; the count is one byte on
    // the wire.
    static constexpr int kMaxInputCount = 100;

    // The check boxes of a grid, in the order of its items.
    static QList<QCheckBox*> checkBoxes(const QGridLayout* grid);
    // The function a box stands for, by the name the library knows it by:
    // the batch form's "ipc服务器" and "坐席节点" stand for "IPC服务器" and
    // "KVM".
    static QString functionName(const QCheckBox* box);
    // The function names of the checked boxes, in list order.
    static QStringList checkedFunctions(const QList<QCheckBox*>& boxes);
    // The input type code of an item text of the input type box.
    static qint32 inputTypeCode(const QString& text);
    // A typed input count: false when it is outside 0 to kMaxInputCount or
    // is no number at all (a typo keeps the device's own count as a count
    // out of range does); an empty text counts 0.
    static bool inputCount(const QString& text, qint32* count);

    // Whether the text is an IPv4 address in its four-number form: Qt also
    // reads "1.2.3" as an address (1.2.0.3), which no device is to be given.
    static bool isAddress(const QString& text);

    // Whether the record was read from a device: a row added by hand and
    // never answered has no six MAC bytes, and nothing of it may be written
    // to a device.
    static bool readFromDevice(const NET_SDK::NETCFG& netCfg);
};
