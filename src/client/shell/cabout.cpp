/*
 * Builds the about box from its form, closes it on OK, and shows in two labels the version and
 * notice texts that setInfo() is given.
 */
#include "shell/cabout.h"

#include "ui_about.h"
#include "widgets/dialogconventions.h"

CAbout::CAbout(QWidget* parent) : QDialog(parent), ui(new Ui::About)
{
    ui->setupUi(this);
    connect(ui->pushButton_OK, &QPushButton::clicked, this, &QWidget::close);
    DialogConventions::apply(this, ui->pushButton_OK);
}

CAbout::~CAbout()
{
    delete ui;
}

void CAbout::setInfo(const QString& version, const QString& notice)
{
    ui->label_version->setText(version);
    ui->label_copyright->setText(notice);
}
