/*
 * Turns the check boxes, input fields and address fields of the device settings forms into
 * configuration values, and tells which records came from a device. Every member is static and has
 * no state.
 */
#include "devices/deviceconfigform.h"

#include "helper.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHostAddress>

QList<QCheckBox*> DeviceConfigForm::checkBoxes(const QGridLayout* grid)
{
    QList<QCheckBox*> boxes;
    for (int i = 0; i < grid->count(); ++i) {
        // Layout items without a widget give null, and qobject_cast of that skips them.
        if (auto* box = qobject_cast<QCheckBox*>(grid->itemAt(i)->widget()))
            boxes.append(box);
    }
    return boxes;
}

QString DeviceConfigForm::functionName(const QCheckBox* box)
{
    const QString text = box->text();
    if (text == QStringLiteral("ipc服务器"))
        return QStringLiteral("IPC服务器");
    if (text == QStringLiteral("坐席节点"))
        return QStringLiteral("KVM"); // the seat function
    return text;
}

QStringList DeviceConfigForm::checkedFunctions(const QList<QCheckBox*>& boxes)
{
    QStringList names;
    for (const QCheckBox* box : boxes) {
        if (box->isChecked())
            names.append(functionName(box));
    }
    return names;
}

qint32 DeviceConfigForm::inputTypeCode(const QString& text)
{
    if (text == QStringLiteral("HDMI/DVI"))
        return NET_SDK::INPUT_HDMI_DVI;
    if (text == QStringLiteral("VGA"))
        return NET_SDK::INPUT_VGA;
    return NET_SDK::INPUT_NONE;
}

bool DeviceConfigForm::inputCount(const QString& text, qint32* count)
{
    const QString trimmed = text.trimmed();
    bool number = true;
    // For example, " 12 " gives 12, "" gives 0, and both "abc" and "101" give false.
    const int typed = trimmed.isEmpty() ? 0 : trimmed.toInt(&number, 10);
    if (!number || typed < 0 || typed > kMaxInputCount)
        return false;
    *count = typed;
    return true;
}

bool DeviceConfigForm::isAddress(const QString& text)
{
    return Helper::isIP(text) && QHostAddress(text).toString() == text;
}

bool DeviceConfigForm::readFromDevice(const NET_SDK::NETCFG& netCfg)
{
    return netCfg.mac.size() == 6;
}
