#pragma once

#include "clientlib.h"
#include "common/recordlist.h"

#include <QList>
#include <QUuid>
#include <QWidget>

namespace Ui {
class CUsrTempRights;
}

class QResizeEvent;
class QShowEvent;
class QTableWidget;

// The temporary rights page: temporary control and display of signals,
// pushed to users and recalled. It sets and clears only those two bits of
// a user's access record; everything else in the record travels through.
// The page keeps its own lists and changes a record only after the server
// took the change.
class CUsrTempRights : public QWidget
{
    Q_OBJECT

public:
    explicit CUsrTempRights(QWidget* parent = nullptr);
    ~CUsrTempRights() override;

    // The load after login.
    void refreshLists();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private Q_SLOTS:
    void executeComplexOpt();
    void clickedUserChange(int row, int column);
    void pushHightAccess();
    void pushLowAccess();
    void regainAccess();
    void regainAllAccess();
    void searchSignal();
    void searchUser();
    void searchAccess();

private:
    void fetchAll();
    void fillViews();
    void clearTree();
    void fitColumns();
    void push(qint32 bit);
    bool pushRights(const QList<QUuid>& signalIds, const QUuid& userId, qint32 bit);
    // The ids in the first cells of the visible selected rows, each once,
    // in selection order.
    static QList<QUuid> selectedIds(QTableWidget* table, QList<int>* rows = nullptr);
    int accessIndex(const QUuid& userId) const;
    const ClientLib::SIGNAL_RESOURCE* signalOf(const QUuid& id) const;

    // A push or recall waits in a box: a show meanwhile only marks the
    // refresh as due, and it runs after.
    void beginModal();
    void endModal();
    class ModalScope;

    Ui::CUsrTempRights* ui;
    RecordList<ClientLib::USER_RESOURE> m_userRes;
    RecordList<ClientLib::SIGNAL_RESOURCE> m_signalRes;
    RecordList<ClientLib::ACCESS_RESOURCE> m_accessRes;
    // The user whose rights the tree shows; the recalls act on this user.
    QUuid m_treeUser;

    int m_modalDepth = 0;
    bool m_refreshDue = false;
};
