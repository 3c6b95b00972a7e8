#pragma once

#include "clientlib.h"

#include <QVector>
#include <QWidget>

// The display wall page, for now only as far as the main window needs it:
// after login it hears the library's findDevice and takes the wall-group and
// wall caches. The page's own build replaces this file.
class CShowWallMgr : public QWidget
{
    Q_OBJECT

public:
    explicit CShowWallMgr(QWidget* parent = nullptr);

    void initWallList();

public Q_SLOTS:
    void findNode(QString ip);

private:
    // Owned by the library, valid until its caches are cleared.
    QVector<ClientLib::tagGROUP_RESOURCE*>* m_groups = nullptr;
    QVector<ClientLib::tagWALL_RESOURCE*>* m_walls = nullptr;
};
