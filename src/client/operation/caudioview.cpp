#include "operation/caudioview.h"

#include "ui_audioview.h"
#include "widgets/messageboxes.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMimeData>
#include <QToolTip>

using namespace ClientLib;

CAudioView::CAudioView(QWidget* parent) : QWidget(parent), ui(new Ui_AudioView)
{
    ui->setupUi(this);
    m_playBtn = ui->PlayBtn;
    m_slider = ui->verticalSlider;
    setAcceptDrops(true);

    m_menu = new QMenu(this);
    QAction* close = m_menu->addAction(tr("关闭音频"));
    connect(close, &QAction::triggered, this, &CAudioView::clickClose);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &CAudioView::contextMenuRequest);

    m_slider->installEventFilter(this);
    connect(m_slider, &QSlider::valueChanged, this, &CAudioView::showValueTooltip);
}

CAudioView::~CAudioView()
{
    delete m_menu;
    delete ui;
}

void CAudioView::setSignalList(QVector<SIGNAL_RESOURCE*>* signalList)
{
    m_signals = signalList;
}

void CAudioView::setAudioInfo(const QString& inputName, const QString& outputName, int channel)
{
    m_inputName = inputName;
    m_outputName = outputName;
    m_channel = channel;
    ui->label_Input->setText(inputName);
    ui->label_Output->setText(outputName);
    ui->label_Chn->setText(QString::number(channel));
}

void CAudioView::clearAll()
{
    m_inputName.clear();
    m_outputName.clear();
    m_channel = -1;
    m_slider->setValue(0);
    m_playBtn->setChecked(true);
    ui->label_Input->clear();
    ui->label_Output->clear();
    ui->label_Chn->clear();
}

void CAudioView::clearInput()
{
    m_inputName.clear();
    m_slider->setValue(0);
    m_playBtn->setChecked(true);
    ui->label_Input->clear();
}

void CAudioView::contextMenuRequest(QPoint)
{
    // At the cursor, also when the menu was asked for from the keyboard.
    m_menu->exec(QCursor::pos());
}

void CAudioView::showValueTooltip(int value)
{
    if (m_slider->isSliderDown())
        QToolTip::showText(QCursor::pos(), QString::number(value), this);
}

bool CAudioView::eventFilter(QObject* watched, QEvent* event)
{
    // The wheel never changes a volume.
    if (watched == m_slider && event->type() == QEvent::Wheel)
        return true;
    return QWidget::eventFilter(watched, event);
}

void CAudioView::resizeEvent(QResizeEvent* event)
{
    // The largest size, from 8 % of the smaller side down in steps of
    // 0.5 %, at which the input name fits its label. Stepping stops at the
    // floor; a tile whose first size is already below it keeps that size.
    // The labels are measured at this size: a tile resized while hidden
    // (as paging does) gets its frame's resize only when shown, so the
    // frame is laid out here rather than then.
    layout()->setGeometry(rect());
    ui->horizontalLayout->setGeometry(ui->frame->contentsRect());
    QFont f = font();
    const int side = qMin(width(), height());
    bool first = true;
    for (double k = 0.08;; k -= 0.005) {
        double size = k * side;
        if ((!first && size < MinimumFontSize) || size <= 0)
            size = MinimumFontSize;
        first = false;
        f.setPointSizeF(size);
        if (QFontMetrics(f).horizontalAdvance(m_inputName) <= ui->label_Input->width() || size <= MinimumFontSize)
            break;
    }
    for (QLabel* label : std::initializer_list<QLabel*>{ui->label_3, ui->label_Input, ui->label_5, ui->label_Chn,
                                                         ui->label_7, ui->label_Output})
        label->setFont(f);
    // The two names cut themselves short to the width their label has
    // (whole name as tool tip); the label never asks the strip for more.
    ui->label_Input->setText(m_inputName);
    ui->label_Output->setText(m_outputName);
    const QFontMetrics metrics(f);
    ui->label_Chn->setText(metrics.elidedText(QString::number(m_channel), Qt::ElideRight, ui->label_Chn->width()));
    QWidget::resizeEvent(event);
}

void CAudioView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    QWidget::dragEnterEvent(event);
}

void CAudioView::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasText()) {
        QWidget::dropEvent(event);
        return;
    }
    // The drag carries the signal's id as text.
    const QUuid id = QUuid::fromString(QString::fromUtf8(event->mimeData()->text().toUtf8()));
    const SIGNAL_RESOURCE* found = nullptr;
    if (m_signals && !id.isNull()) {
        for (const SIGNAL_RESOURCE* signal : qAsConst(*m_signals)) {
            if (signal->id == id) {
                found = signal;
                break;
            }
        }
    }
    if (!found) {
        MessageBoxes::warning(nullptr, QStringLiteral("提示"), QStringLiteral("操作失败"), QStringLiteral("是(Y)"));
        return;
    }
    emit dropSignal(found->id);
    QWidget::dropEvent(event);
}
