#pragma once

#include <QString>
#include <QtGlobal>

// One routed audio channel as the operation screen lists it for the
// scene-mode editor.
struct AUDIO_DESC
{
    qint32 channel = -1;
    QString outputName; // the channel's name
    QString inputName;  // the routed source's name (empty when unknown)
    // The routed source is no longer among the signals (deleted since it
    // was routed): a mode saving the route could not bring it back.
    bool sourceDeleted = false;
};
