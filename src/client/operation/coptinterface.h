#pragma once

#include "clientlib.h"
#include "common/globaldef.h"
#include "common/recordlist.h"

#include <QWidget>

// The operation screen, for now only as far as the main window needs it:
// it registers "QImage &" for the picture clients, keeps the logged-in user
// and the preview settings, and fetches its own lists after login; the
// settings dialog reaches setPreviewnFps. The page's own build replaces
// this file.
class COptInterface : public QWidget
{
    Q_OBJECT

public:
    explicit COptInterface(QWidget* parent = nullptr);
    ~COptInterface() override;

    void initResources(ClientLib::USER_RESOURE*& user, SETTINGS& info);
    const ClientLib::USER_RESOURE& user() const { return *m_user; }
    SETTINGS settings() const { return m_settings; }

private Q_SLOTS:
    void setPreviewnFps(SETTINGS& info);

private:
    RecordList<ClientLib::tagWALL_RESOURCE> m_walls;
    RecordList<ClientLib::SIGNAL_RESOURCE> m_signals;
    RecordList<ClientLib::MODE_RESOURCE> m_modes;
    RecordList<ClientLib::ACCESS_RESOURCE> m_access;
    RecordList<ClientLib::MDEV_RESOURCE> m_mdevs;
    ClientLib::USER_RESOURE* m_user;
    SETTINGS m_settings;
};
