#pragma once

#include "clientlib.h"
#include "common/recordlist.h"

#include <QUuid>
#include <QWidget>

namespace Ui {
class COutSignalResMgr;
}

class CMulFuncDevDlg;
class QResizeEvent;
class QShowEvent;

// The output signal page: the installation's multi-function output devices,
// found, created, edited and deleted here. The page keeps its own copies of
// the records (the library's caches are not used); each show reloads them
// while the server is there, unless a dialog or question of the page is
// open, in which case the reload waits until it has finished.
class COutputSignalResMgr : public QWidget
{
    Q_OBJECT

public:
    explicit COutputSignalResMgr(QWidget* parent = nullptr);
    ~COutputSignalResMgr() override;

    // The load after login.
    void reload();

public Q_SLOTS:
    void executeComplexOpt();
    void Button_NewCreate();
    void Button_Edit();
    void Button_Remove();
    void createNewMdeviceRes(ClientLib::MDEV_RESOURCE mdevRes);
    void modifyMdeviceRes(ClientLib::MDEV_RESOURCE mdevRes);
    void mDeviceSearch();
    void dialogDestroy();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fillTable();
    void clearTable();
    void addRow(const ClientLib::MDEV_RESOURCE& rec);
    // Fetches the list anew; on success the table shows it.
    void refetch();
    int rowOf(const QUuid& id) const;
    // The row "编辑" and "删除" act on: current, highlighted and shown; -1
    // when there is none.
    int actingRow() const;
    // "编辑" and "删除" enabled exactly while there is one.
    void updateRowButtons();
    // That row; without one, -1 and a word that the button needs one.
    int pickedRow(const QString& action);
    int recordIndex(const QUuid& id);
    void failureBox(const QString& text);
    // The rows' selection must hold while a dialog or box of the page is
    // open: a show meanwhile only marks the refresh as due.
    bool isBusy() const;
    void runDueRefresh();

    Ui::COutSignalResMgr* ui;
    CMulFuncDevDlg* m_dialog = nullptr;
    RecordList<ClientLib::MDEV_RESOURCE> m_mdevRes;
    bool m_asking = false;
    bool m_refreshDue = false;
};
