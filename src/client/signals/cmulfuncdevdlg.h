#pragma once

#include "clientlib.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <QUuid>
#include <QVector>

namespace Ui {
class MulFuncDev;
}

// "多功能设备": creates or edits one multi-function output device (an audio
// output, a serial service, an IPC forwarder or an echo service). For an
// audio output it also edits the named channels, which the record carries
// as its channel block. The finished record leaves through the signal of
// the dialog's mode; the dialog itself talks to no server.
class CMulFuncDevDlg : public QDialog
{
    Q_OBJECT

public:
    // `mdevList` is the page's own list of devices, read by initMDevInfo.
    CMulFuncDevDlg(QVector<ClientLib::MDEV_RESOURCE*>*& mdevList, QWidget* parent = nullptr);
    ~CMulFuncDevDlg() override;

    // Edits the device with this id from the page's list. False when the
    // list has no such device: the operator has been told, the dialog is
    // closed, and the caller must not show it.
    bool initMDevInfo(QUuid id);

Q_SIGNALS:
    void newMDeviceResInfo(ClientLib::MDEV_RESOURCE mdevRes);
    void editMDeviceResInfo(ClientLib::MDEV_RESOURCE mdevRes);

public Q_SLOTS:
    void BtnOk();
    void BtnCancel();
    void devTypeChange(QString text);
    void listInsertChannel(QString chnCount);

private:
    // Row r of the channel table: its number, then an empty name cell, or
    // the cells the row held when a lower count took it away.
    void insertChannelRow(int r);
    void removeLastChannelRow();
    bool isAudioOutput() const;
    // Every channel row has a name and a number.
    bool channelsFilled(int count) const;

    Ui::MulFuncDev* ui;
    bool m_isNew = true;
    QVector<ClientLib::MDEV_RESOURCE*>* m_mdevList;
    QUuid m_id;
    // Name and number texts of rows that a lower count took away, by row:
    // a count typed on the way to another one loses nothing. An absent
    // number cell is kept as a null text.
    QHash<int, QPair<QString, QString>> m_removedRows;
};
