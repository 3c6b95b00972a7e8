#pragma once

#include <QDialog>

namespace Ui {
class About;
}

// The about box: program version and a notice line.
class CAbout : public QDialog
{
    Q_OBJECT

public:
    explicit CAbout(QWidget* parent = nullptr);
    ~CAbout() override;

    void setInfo(const QString& version, const QString& notice);

private:
    Ui::About* ui;
};
