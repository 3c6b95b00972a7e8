#include "walls/cshowwallmgr.h"

#include "tessafoldmanage.h"

CShowWallMgr::CShowWallMgr(QWidget* parent) : QWidget(parent) {}

void CShowWallMgr::initWallList()
{
    TessafoldManage* lib = TessafoldManage::getInstance();
    connect(lib, &TessafoldManage::findDevice, this, &CShowWallMgr::findNode, Qt::UniqueConnection);
    m_groups = lib->getWallGroupRes();
    m_walls = lib->getVideoWallRes();
}

void CShowWallMgr::findNode(QString) {}
