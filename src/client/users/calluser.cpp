#include "users/calluser.h"

#include "tessafoldmanage.h"

CAllUser::CAllUser(QWidget* parent) : QWidget(parent) {}

void CAllUser::reloadAll()
{
    m_walls.clear();
    m_signals.clear();
    m_modes.clear();
    m_access.clear();
    m_mdevs.clear();
    m_users.clear();
    // Results are not checked: a failed list stays as far as it got.
    TessafoldManage* lib = TessafoldManage::getInstance();
    lib->getAllVideoWallRes(m_walls.vector());
    lib->getAllSignalRes(m_signals.vector());
    lib->getSceneModeRes(m_modes.vector());
    lib->getAllUserAccessRes(m_access.vector());
    lib->getAllMDeviceRes(m_mdevs.vector());
    lib->getAllUserRes(m_users.vector());
}
