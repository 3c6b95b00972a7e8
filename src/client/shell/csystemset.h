#pragma once

#include "common/globaldef.h"

#include <QDialog>

class QSettings;

namespace Ui {
class SystemSet;
}

// Shows and edits the preview settings of "systemset.init"; OK saves them
// and sends them to the pages that show previews.
class CSystemSet : public QDialog
{
    Q_OBJECT

public:
    explicit CSystemSet(QWidget* parent = nullptr);
    ~CSystemSet() override;

Q_SIGNALS:
    void systemSetInfo(SETTINGS& info);

public Q_SLOTS:
    void BTN_OK();

private:
    Ui::SystemSet* ui;
    QSettings* m_settings;
};
