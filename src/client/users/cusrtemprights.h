#pragma once

#include "clientlib.h"
#include "common/recordlist.h"

#include <QWidget>

// The temporary rights page, for now only as far as the main window needs
// it: after login it fetches its own lists of users, signals and access
// records. The page's own build replaces this file.
class CUsrTempRights : public QWidget
{
    Q_OBJECT

public:
    explicit CUsrTempRights(QWidget* parent = nullptr);

    void refreshLists();

private:
    RecordList<ClientLib::USER_RESOURE> m_users;
    RecordList<ClientLib::SIGNAL_RESOURCE> m_signals;
    RecordList<ClientLib::ACCESS_RESOURCE> m_access;
};
