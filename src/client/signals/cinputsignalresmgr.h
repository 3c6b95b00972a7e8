#pragma once

#include "clientlib.h"
#include "common/globaldef.h"

#include <QVector>
#include <QWidget>

// The input signal page, for now only as far as the main window needs it:
// after login it keeps the preview settings and takes the library's signal
// and signal-group caches; the settings dialog reaches setPreviewnFps. The
// page's own build replaces this file.
class CInputSignalResMgr : public QWidget
{
    Q_OBJECT

public:
    explicit CInputSignalResMgr(QWidget* parent = nullptr);

    void setSettings(SETTINGS& info);
    SETTINGS settings() const { return m_settings; }

public Q_SLOTS:
    void setPreviewnFps(SETTINGS& info);

private:
    SETTINGS m_settings;
    // Owned by the library, valid until its caches are cleared.
    QVector<ClientLib::SIGNAL_RESOURCE*>* m_signals = nullptr;
    QVector<ClientLib::tagGROUP_RESOURCE*>* m_groups = nullptr;
};
