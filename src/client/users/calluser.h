#pragma once

#include "clientlib.h"
#include "common/recordlist.h"

#include <QWidget>

// The users and rights page, for now only as far as the main window needs
// it: after login it fetches its own lists of walls, signals, scene modes,
// access records, multi-function devices and users. The page's own build
// replaces this file.
class CAllUser : public QWidget
{
    Q_OBJECT

public:
    explicit CAllUser(QWidget* parent = nullptr);

    void reloadAll();

private:
    RecordList<ClientLib::tagWALL_RESOURCE> m_walls;
    RecordList<ClientLib::SIGNAL_RESOURCE> m_signals;
    RecordList<ClientLib::MODE_RESOURCE> m_modes;
    RecordList<ClientLib::ACCESS_RESOURCE> m_access;
    RecordList<ClientLib::MDEV_RESOURCE> m_mdevs;
    RecordList<ClientLib::USER_RESOURE> m_users;
};
