/*
 * Defines the log category objects, each named "velmorant." plus an area, so that one logging rule
 * reaches one area of the console.
 */
#include "common/logging.h"

Q_LOGGING_CATEGORY(lcShell, "velmorant.shell")
Q_LOGGING_CATEGORY(lcOperation, "velmorant.operation")
Q_LOGGING_CATEGORY(lcPreview, "velmorant.preview")
Q_LOGGING_CATEGORY(lcSignals, "velmorant.signals")
Q_LOGGING_CATEGORY(lcWalls, "velmorant.walls")
Q_LOGGING_CATEGORY(lcUsers, "velmorant.users")
Q_LOGGING_CATEGORY(lcDevices, "velmorant.devices")
Q_LOGGING_CATEGORY(lcWidgets, "velmorant.widgets")
Q_LOGGING_CATEGORY(lcPlatform, "velmorant.platform")
