#include "signals/cinputsignalresmgr.h"

#include "tessafoldmanage.h"

CInputSignalResMgr::CInputSignalResMgr(QWidget* parent) : QWidget(parent)
{
    qRegisterMetaType<ClientLib::SIGNAL_RESOURCE>("SIGNAL_RESOURCE");
}

void CInputSignalResMgr::setSettings(SETTINGS& info)
{
    m_settings = info;
    TessafoldManage* lib = TessafoldManage::getInstance();
    m_signals = lib->getSignalRes();
    m_groups = lib->getSignalGroupRes();
}

void CInputSignalResMgr::setPreviewnFps(SETTINGS& info)
{
    m_settings = info;
}
