#include "devices/cdevicemgr.h"

#include "tessafoldmanage.h"

CDeviceMgr::CDeviceMgr(QWidget* parent) : QWidget(parent)
{
    listenForDevices();
}

void CDeviceMgr::listenForDevices()
{
    TessafoldManage* lib = TessafoldManage::getInstance();
    lib->initBroadcast();
    connect(lib, &TessafoldManage::findDevice, this, &CDeviceMgr::IpGetDevMessage, Qt::UniqueConnection);
}

void CDeviceMgr::initDevList()
{
    listenForDevices();
    refreshDevList();
}

void CDeviceMgr::refreshDevList()
{
    m_found.clear();
    TessafoldManage::getInstance()->searchDevice();
}

void CDeviceMgr::IpGetDevMessage(QString ip)
{
    if (!m_found.contains(ip))
        m_found.append(ip);
}
