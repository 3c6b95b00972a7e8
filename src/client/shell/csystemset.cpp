/*
 * Shows the preview settings of "systemset.init": a frame rate and two decoding limits that the
 * shared validator keeps to 1 to 32. OK refuses an empty limit, writes all three texts back, emits
 * them as numbers in a SETTINGS and closes. Cancel closes without saving.
 */
#include "shell/csystemset.h"

#include "operation/myintvalidator0.h"
#include "ui_systemset.h"
#include "widgets/dialogconventions.h"
#include "widgets/messageboxes.h"

#include <QSettings>

namespace {
const QString kFps = QStringLiteral("nFps");
const QString kIpcLimit = QStringLiteral("nIpcDecoLimit");
const QString kPicLimit = QStringLiteral("nPicDecoLimit");
}

CSystemSet::CSystemSet(QWidget* parent) : QDialog(parent), ui(new Ui::SystemSet)
{
    ui->setupUi(this);
    connect(ui->pushButton_OK, &QPushButton::clicked, this, &CSystemSet::BTN_OK);
    connect(ui->pushButton_Cancel, &QPushButton::clicked, this, &QWidget::close);

    // One validator shared by both limit fields, owned by the dialog.
    auto* limits = new MyIntValidator0(1, 32, this);
    ui->lineEdit_Ipc->setValidator(limits);
    ui->lineEdit_Pic->setValidator(limits);

    // The same file and keys that the main window reads at login for its pages.
    m_settings = new QSettings(QStringLiteral("systemset.init"), QSettings::IniFormat);
    m_settings->setIniCodec("utf-8");
    // Texts from the file are shown as they are, even out of range.
    ui->comBox_Fps->setCurrentText(m_settings->value(kFps).toString());
    ui->lineEdit_Ipc->setText(m_settings->value(kIpcLimit).toString());
    ui->lineEdit_Pic->setText(m_settings->value(kPicLimit).toString());

    DialogConventions::apply(this, ui->pushButton_OK, ui->pushButton_Cancel);
}

CSystemSet::~CSystemSet()
{
    delete m_settings;
    delete ui;
}

void CSystemSet::BTN_OK()
{
    const QString fps = ui->comBox_Fps->currentText();
    const QString ipc = ui->lineEdit_Ipc->text();
    const QString pic = ui->lineEdit_Pic->text();
    // A limit left empty would be stored empty and sent as 0, which no
    // limit from 1 to 32 means: it is asked for, nothing is stored.
    if (ipc.isEmpty() || pic.isEmpty()) {
        // With both empty, the ipc limit is reported and focused first; the other one is reported
        // at the next OK.
        QLineEdit* empty = ipc.isEmpty() ? ui->lineEdit_Ipc : ui->lineEdit_Pic;
        const QString name = ipc.isEmpty() ? QStringLiteral("ipc解码限制数") : QStringLiteral("图片解码限制数");
        MessageBoxes::warning(nullptr, QStringLiteral("提示"), QStringLiteral("%1不能为空！").arg(name),
                              QStringLiteral("是(Y)"));
        empty->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Stored as the typed texts, not as numbers.
    m_settings->setValue(kFps, fps);
    m_settings->setValue(kIpcLimit, ipc);
    m_settings->setValue(kPicLimit, pic);
    m_settings->sync();

    SETTINGS info;
    // A text that is not a decimal number gives 0; an fps text such as "25" gives 25.
    info.nFps = quint16(fps.toInt(nullptr, 10));
    info.nIpcDecoLimit = quint16(ipc.toInt(nullptr, 10));
    info.nPicDecoLimit = quint16(pic.toInt(nullptr, 10));
    // Emitted before close(): receivers connected in the same thread get it at once, while the
    // dialog still exists.
    emit systemSetInfo(info);
    close();
}
