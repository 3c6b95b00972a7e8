#pragma once

#include "clientlib.h"
#include "common/recordlist.h"

#include <QWidget>

// The output (multi-function device) page, for now only as far as the main
// window needs it: after login it fetches its own list of multi-function
// devices. The page's own build replaces this file.
class COutputSignalResMgr : public QWidget
{
    Q_OBJECT

public:
    explicit COutputSignalResMgr(QWidget* parent = nullptr);

    void reload();

private:
    RecordList<ClientLib::MDEV_RESOURCE> m_mdevs;
};
