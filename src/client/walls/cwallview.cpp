#include "walls/cwallview.h"
#include "ui_cwallview.h"

#include "walls/cwallnode.h"

#include <QFontMetrics>

CWallView::CWallView(const QString& name, QWidget* parent)
    : QWidget(parent), ui(new Ui::CWallView), m_name(name)
{
    ui->setupUi(this);
    ui->label->setText(name);
    QPalette pal = ui->label->palette();
    pal.setColor(QPalette::All, QPalette::WindowText, Qt::white);
    ui->label->setPalette(pal);
    paintLabel(Qt::darkGray);
}

CWallView::~CWallView()
{
    delete ui;
}

void CWallView::setWallGrid(int rows, int cols)
{
    if (!m_node) {
        m_node = new CWallNode(ui->frame);
        ui->horizontalLayout_2->addWidget(m_node);
    }
    m_node->setRowCol(rows, cols);
    m_node->repaint();
}

void CWallView::setSelected(bool on)
{
    paintLabel(on ? Qt::darkBlue : Qt::darkGray);
    m_selected = on;
}

void CWallView::paintLabel(Qt::GlobalColor background)
{
    QPalette pal = ui->label->palette();
    pal.setColor(QPalette::All, QPalette::Window, background);
    ui->label->setPalette(pal);
    ui->label->setAutoFillBackground(true);
}

void CWallView::resizeEvent(QResizeEvent* event)
{
    const int a = width() / 3;
    ui->label->setFixedWidth(2 * a);
    ui->frame->setFixedWidth(a);
    const int pt = qMin(ui->label->width(), ui->label->height()) / 6;
    QFont font = ui->label->font();
    // A tile a few pixels high still gets a font that exists.
    font.setPointSize(qMax(1, pt));
    ui->label->setFont(font);
    ui->label->setText(QFontMetrics(font).elidedText(m_name, Qt::ElideRight, ui->label->width() - pt));
    QWidget::resizeEvent(event);
}
