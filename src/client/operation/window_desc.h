#pragma once

#include <QString>
#include <QtGlobal>

// One open window as the wall panel lists it for the scene-mode editor.
struct WINDOW_DESC
{
    quint32 winId = 0;
    QString name;     // the source's name
    QString geometry; // "(x:%1,y:%2,width:%3,height:%4)" in wall pixels
    qint32 signalType = 0;
};
