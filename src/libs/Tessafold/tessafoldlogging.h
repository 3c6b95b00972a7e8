#pragma once

#include "tessafoldmanage.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

// The library's log categories, for QT_LOGGING_RULES:
//   tessafold.frames  frame dumps and the readers' per-record lines; their
//                     debug lines are off unless a rule turns them on
//   tessafold.link    connection events: connects, losses, timeouts, stale bytes
//   tessafold         everything else
Q_DECLARE_LOGGING_CATEGORY(lcTessafoldFrames)
Q_DECLARE_LOGGING_CATEGORY(lcTessafoldLink)
Q_DECLARE_LOGGING_CATEGORY(lcTessafold)

// A frame as the dumps show it: upper-case hex pairs, its 12-byte head only
// (it carries a password), or its byte count alone (configuration data).
QString frameDump(const QByteArray& data, TessafoldManage::LogForm form = TessafoldManage::LogForm::Full);
