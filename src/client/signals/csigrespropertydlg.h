#pragma once

#include "clientlib.h"

#include <QDialog>
#include <QString>
#include <QUuid>

namespace Ui {
class SigResProperty;
}

// "信号源属性": enters a new signal source or edits one. It builds the
// record with its parameter block (the picture-host block for every type but
// IP video, the camera block for that one) and hands it back through a
// signal; the input signal page sends it.
class CSigResPropertyDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CSigResPropertyDlg(bool isNew, QWidget* parent = nullptr);
    ~CSigResPropertyDlg() override;

    // Edit mode: shows the record (a copy of the cached one) below the name
    // of its group, empty at the top of the tree; the group stays fixed.
    void setSignalRes(ClientLib::SIGNAL_RESOURCE signalRes, QString groupName);
    // New mode: preselects the group the signal is created in.
    void setGroup(QString groupName, QUuid groupID);

Q_SIGNALS:
    void sendSignalResInfo(ClientLib::SIGNAL_RESOURCE signalRes, QUuid groupID);
    void sendEditSignalResInfo(ClientLib::SIGNAL_RESOURCE signalRes);

public Q_SLOTS:
    void Button_Ok();
    void Button_Cancel();
    void signalResTypeChange(QString text);
    void protocolChange(QString text);
    void cameraTypeChange();
    void checkBoxDefault();
    void updateUrlStr();

private:
    // While "默认" is checked: the stream addresses the protocol derives
    // from the camera's brand, address and channel.
    void refillUrls(const QString& protocol);
    void fillRtspUrls();
    void fillOnvifUrl();
    // Fills the record's block from the form; the refusal to show when a
    // text does not fit, else empty.
    QString packCmd(ClientLib::SIGNAL_RESOURCE& record) const;
    QString packSignal(ClientLib::SIGNAL_RESOURCE& record) const;
    QString packCamera(ClientLib::SIGNAL_RESOURCE& record) const;
    void warn(const QString& text);

    Ui::SigResProperty* ui;
    bool m_isNew;
    ClientLib::SIGNAL_RESOURCE m_signalRes;
};
