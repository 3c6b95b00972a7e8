#pragma once

#include "clientlib.h"

#include <QVector>
#include <QWidget>

// The wall-group page, for now only as far as the main window needs it: it
// takes the library's wall-group cache after login. The page's own build
// replaces this file.
class CShowAreaMgr : public QWidget
{
    Q_OBJECT

public:
    explicit CShowAreaMgr(QWidget* parent = nullptr);

    void initGroupList();

private:
    // Owned by the library, valid until its caches are cleared.
    QVector<ClientLib::tagGROUP_RESOURCE*>* m_groups = nullptr;
};
