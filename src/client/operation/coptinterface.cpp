#include "operation/coptinterface.h"

#include "preview/imagemetatype.h"
#include "tessafoldmanage.h"

COptInterface::COptInterface(QWidget* parent)
    : QWidget(parent), m_user(new ClientLib::USER_RESOURE)
{
    registerImageReferenceType();
}

COptInterface::~COptInterface()
{
    delete m_user;
}

void COptInterface::initResources(ClientLib::USER_RESOURE*& user, SETTINGS& info)
{
    *m_user = *user;
    m_settings = info;
    TessafoldManage* lib = TessafoldManage::getInstance();
    lib->getAllVideoWallRes(m_walls.vector());
    lib->getAllSignalRes(m_signals.vector());
    lib->getSceneModeRes(m_modes.vector());
    lib->getAllUserAccessRes(m_access.vector());
    lib->getAllMDeviceRes(m_mdevs.vector());
}

void COptInterface::setPreviewnFps(SETTINGS& info)
{
    m_settings = info;
}
