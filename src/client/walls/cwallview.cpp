#include "walls/cwallview.h"
#include "ui_cwallview.h"

#include "walls/cwallnode.h"

#include <QFontMetrics>
#include <QLabel>

namespace {
// Below this a name is no longer read at a glance: it is cut instead, and
// shown whole in the tooltip.
constexpr int kSmallestPointSize = 9;
} // namespace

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
    fitName();
    QWidget::resizeEvent(event);
}

void CWallView::fitName()
{
    QLabel* label = ui->label;
    // A sixth of the label's smaller side, as large as the tile allows;
    // smaller where the whole name would not fit at that size.
    const int largest = qMax(1, qMin(label->width(), label->height()) / 6);
    const int smallest = qMin(largest, kSmallestPointSize);
    QFont font = label->font();
    // A margin of the font's size in points, in pixels, all round.
    const auto fits = [label, &font](int size, bool wrap, const QString& text) {
        font.setPointSize(size);
        const QFontMetrics metrics(font);
        const QRect room(0, 0, label->width() - size, label->height() - size);
        const QRect needed = wrap ? metrics.boundingRect(room, Qt::TextWordWrap | Qt::AlignCenter, text)
                                  : QRect(0, 0, metrics.horizontalAdvance(text), metrics.height());
        return needed.width() <= room.width() && needed.height() <= room.height();
    };
    // On one line at the largest size it fits; else on lines broken where
    // they may be, at a size still read at a glance.
    for (int size = largest; size >= smallest; --size) {
        if (fits(size, false, m_name)) {
            showName(font, false, m_name, QString());
            return;
        }
    }
    for (int size = largest; size >= kSmallestPointSize; --size) {
        if (fits(size, true, m_name)) {
            showName(font, true, m_name, QString());
            return;
        }
    }
    // No room for it: cut, and whole in the tooltip.
    font.setPointSize(smallest);
    const QString cut = QFontMetrics(font).elidedText(m_name, Qt::ElideRight, label->width() - smallest);
    showName(font, false, cut, m_name);
}

void CWallView::showName(const QFont& font, bool wrap, const QString& text, const QString& tip)
{
    ui->label->setFont(font);
    ui->label->setWordWrap(wrap);
    ui->label->setText(text);
    setToolTip(tip);
}
