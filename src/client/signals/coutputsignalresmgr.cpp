#include "signals/coutputsignalresmgr.h"

#include "tessafoldmanage.h"

COutputSignalResMgr::COutputSignalResMgr(QWidget* parent) : QWidget(parent) {}

void COutputSignalResMgr::reload()
{
    // A failed fetch leaves the list as it was.
    RecordList<ClientLib::MDEV_RESOURCE> fresh;
    if (!TessafoldManage::getInstance()->getAllMDeviceRes(fresh.vector()))
        return;
    std::swap(m_mdevs.vector(), fresh.vector());
}
