#pragma once

#include <QString>
#include <QtGlobal>

// One open window as the wall panel lists it for the scene-mode editor.
struct WINDOW_DESC
{
    quint32 winId = 0;
    QString name;     // the source's name; for a deleted source the last one known, if any
    QString geometry; // "(x:%1,y:%2,width:%3,height:%4)" in wall pixels
    qint32 signalType = 0;
    // The window's source is no longer among the signals (deleted since
    // the window was opened): a mode saving it could not reopen it.
    bool sourceDeleted = false;
};
