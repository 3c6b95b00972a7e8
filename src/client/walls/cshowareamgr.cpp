#include "walls/cshowareamgr.h"

#include "tessafoldmanage.h"

CShowAreaMgr::CShowAreaMgr(QWidget* parent) : QWidget(parent) {}

void CShowAreaMgr::initGroupList()
{
    m_groups = TessafoldManage::getInstance()->getWallGroupRes();
}
