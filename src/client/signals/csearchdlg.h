#pragma once

#include "clientlib.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class OnvifHelper;
class QEventLoop;
class QTableWidgetItem;

namespace Ui {
class Search;
}

// "搜索": finds signal sources on the network, network cameras by ONVIF
// discovery and input devices by the library's broadcast, and turns the
// ticked ones into signal records appended to the page's list.
class CSearchDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CSearchDlg(QList<ClientLib::SIGNAL_RESOURCE>* results, QWidget* parent = nullptr);
    ~CSearchDlg() override;

    // Ending the dialog during a camera search ends the search at once; the
    // dialog ends as soon as the search's loops have returned.
    void done(int result) override;

    // How long a camera search listens; tests shorten it, 0 restores 5000 ms.
    static void setCameraSearchTime(int msec);
    // With "鉴权", how long after listening the cameras found may still be
    // asked for a stream: the whole search ends by then, and cameras not
    // verified are left out. Tests change it; 0 restores 15000 ms.
    static void setCameraCheckTime(int msec);
    // While cameras found wait to be asked, a camera being asked gives way
    // once it has kept its answer waiting this long: it is asked again,
    // with the whole wait, when no camera found waits for its first turn.
    // Tests change it; 0 restores 1000 ms.
    static void setCheckPatience(int msec);
    // Cameras asked for a stream at once: each is mostly a wait. Tests
    // change it; 0 restores kChecksAtOnce.
    static constexpr int kChecksAtOnce = 64;
    static void setChecksAtOnce(int count);

Q_SIGNALS:
    void notifyInfoInsertList();

public Q_SLOTS:
    void Button_Ok();
    void Button_DevSearch();
    void Button_IPCSearch();
    void deviceTypeChange(QString text);
    void InsertSingleIPDevInfo(QString ip);
    void clickedItem(QTableWidgetItem* selectItem);
    void setItemAllSelected(bool isChecked);

private:
    bool cameraMode() const;
    // The texts of the ticked rows, top down.
    QStringList checkedRows() const;
    // A source that a stored signal already names (`stored`, by source)
    // is listed as such and cannot be ticked. A camera row goes where the
    // order its camera answered the search in (`order`) puts it among the
    // camera rows; other rows are appended.
    void addRow(const QString& text, const QHash<QString, QString>& stored, int order = -1);
    // The row's source as found, whatever the row shows.
    static QString sourceText(const QTableWidgetItem* item);
    // Empties the table for a new search.
    void clearRows();
    void setSearching(bool searching);
    void appendCameras();
    void appendInputs();
    void warn(const QString& text);

    Ui::Search* ui;
    QList<ClientLib::SIGNAL_RESOURCE>* m_results;
    // Device addresses asked for their inputs since the table was last
    // emptied: a device answers once per interface the probe left by, and
    // is listed once.
    QSet<QString> m_askedDevices;
    // A camera search runs in nested event loops: nothing may start a
    // second one or end the dialog under it; ending the dialog stops it.
    bool m_searching = false;
    bool m_donePending = false;
    int m_pendingResult = QDialog::Rejected;
    OnvifHelper* m_onvif = nullptr;
    QEventLoop* m_checksWait = nullptr;
};
