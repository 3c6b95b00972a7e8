#pragma once

#include <QLoggingCategory>

// The console's log categories, one per area, all on by default;
// QT_LOGGING_RULES selects them ("velmorant.operation.debug=false", say).
// The library's frame dumps and per-record lines have categories of their
// own ("tessafold.*"), off unless turned on.
Q_DECLARE_LOGGING_CATEGORY(lcShell)
Q_DECLARE_LOGGING_CATEGORY(lcOperation)
Q_DECLARE_LOGGING_CATEGORY(lcPreview)
Q_DECLARE_LOGGING_CATEGORY(lcSignals)
Q_DECLARE_LOGGING_CATEGORY(lcWalls)
Q_DECLARE_LOGGING_CATEGORY(lcUsers)
Q_DECLARE_LOGGING_CATEGORY(lcDevices)
Q_DECLARE_LOGGING_CATEGORY(lcWidgets)
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
