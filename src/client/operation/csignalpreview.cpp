#include "csignalpreview.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

CSignalPreView::CSignalPreView(QWidget* parent)
    : QLabel(parent), m_signalId(), m_pressX(0), m_pressY(0)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_StaticContents);
    m_selected = false;
}

CSignalPreView::~CSignalPreView() = default;

void CSignalPreView::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void CSignalPreView::updatePixmap(QImage& img)
{
    m_pixmap = QPixmap::fromImage(img);
    // An opaque picture covers the whole tile: what lies under it need not
    // be painted first, frame after frame.
    setAttribute(Qt::WA_OpaquePaintEvent, !m_pixmap.isNull() && !m_pixmap.hasAlphaChannel());
    update();
}

void CSignalPreView::startDrag()
{
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setText(m_signalId.toString());
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction | Qt::MoveAction);
}

void CSignalPreView::mousePressEvent(QMouseEvent* e)
{
    setCursor(Qt::ArrowCursor);
    if (e->button() == Qt::LeftButton) {
        m_pressX = qRound(e->localPos().x());
        m_pressY = qRound(e->localPos().y());
    }
    QLabel::mousePressEvent(e);
}

void CSignalPreView::mouseMoveEvent(QMouseEvent* e)
{
    if (!(e->buttons() & Qt::LeftButton))
        return;
    const int x = qRound(e->localPos().x());
    const int y = qRound(e->localPos().y());
    if (qAbs(x - m_pressX) + qAbs(y - m_pressY) >= QApplication::startDragDistance())
        startDrag();
    QLabel::mouseMoveEvent(e);
}

void CSignalPreView::resizeEvent(QResizeEvent* e)
{
    // The largest title size, from 9 % of the smaller side down in steps of
    // 0.5 %, at which the title fits. Stepping down stops at the floor; a
    // tile whose first size is already below it keeps that size.
    QFont f = font();
    const int s = qMin(width(), height());
    for (double k = 0.09;; k -= 0.005) {
        const bool first = k == 0.09;
        m_fontSize = k * s;
        if ((!first && m_fontSize < MinimumFontSize) || m_fontSize <= 0)
            m_fontSize = MinimumFontSize;
        f.setPointSizeF(m_fontSize);
        const int advance = QFontMetrics(f).horizontalAdvance(m_name);
        if (width() - 1 >= advance + 2 || m_fontSize <= MinimumFontSize)
            break;
    }
    setFont(f);
    QLabel::resizeEvent(e);
}

void CSignalPreView::paintEvent(QPaintEvent* e)
{
    {
        QPainter painter(this);
        if (!m_pixmap.isNull())
            painter.drawPixmap(rect(), m_pixmap);
        if (m_selected) {
            const QColor grey(180, 180, 180);
            painter.setPen(QPen(grey, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            painter.setBrush(QBrush(grey, Qt::SolidPattern));
            const int band = int(10 + m_fontSize);
            painter.drawRect(QRect(QPoint(0, 0), QPoint(width() - 2, band - 1)));
            painter.setBrush(Qt::NoBrush);
        }
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        // Laid out once per title, width and font, not with every frame.
        if (m_title.name != m_name || m_title.width != width() || m_title.font != font()) {
            m_title.name = m_name;
            m_title.width = width();
            m_title.font = font();
            m_title.elided = fontMetrics().elidedText(m_name, Qt::ElideRight, width());
        }
        painter.drawText(3, int(5 + m_fontSize), m_title.elided);
    }
    QLabel::paintEvent(e);
}
