#include "users/cusrtemprights.h"

#include "tessafoldmanage.h"

CUsrTempRights::CUsrTempRights(QWidget* parent) : QWidget(parent) {}

void CUsrTempRights::refreshLists()
{
    m_users.clear();
    m_signals.clear();
    m_access.clear();
    TessafoldManage* lib = TessafoldManage::getInstance();
    lib->getAllUserRes(m_users.vector());
    lib->getAllSignalRes(m_signals.vector());
    lib->getAllUserAccessRes(m_access.vector());
}
