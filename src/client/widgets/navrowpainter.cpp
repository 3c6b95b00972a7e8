/*
 * Stateless helpers that draw parts of a navigation row straight onto a painter the caller
 * supplies. They change that painter's pen and font and do not restore them. The badge and the
 * sign picture are both centred on the row's vertical midpoint, and the badge uses a fixed strip
 * at the row's right end.
 */
#include "widgets/navrowpainter.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QFont navFont(int pointSize)
{
    return QFont(QStringLiteral("Microsoft Yahei"), pointSize);
}

} // namespace

QString NavRowPainter::badgeText(const QString& info)
{
    bool number = false;
    const qlonglong n = info.toLongLong(&number);
    // Only text that parses wholly as a number is capped, so "1234" becomes "999+" while "12ab"
    // stays as it is; the cut to four characters then turns "abcdef" into "abcd..".
    QString text = number && n > 999 ? QStringLiteral("999+") : info;
    if (text.size() > 4)
        text = text.left(4) + QStringLiteral("..");
    return text;
}

void NavRowPainter::paintBadge(QPainter* painter, const QRect& row, const QString& info,
                               bool selected, const QColor& selectedBackColor,
                               const QColor& selectedTextColor)
{
    const int cy = (row.top() + row.bottom()) / 2;
    // The badge runs from 45 to 5 pixels before the row's right edge and is 14 pixels high: a row
    // with right 200 and midpoint 50 gives corners (155, 43) and (195, 57).
    const QRect badge(QPoint(row.right() - 45, cy - 7), QPoint(row.right() - 5, cy + 7));
    const QColor& pen = selected ? selectedBackColor : selectedTextColor;
    const QColor& fill = selected ? selectedTextColor : selectedBackColor;
    QPainterPath path;
    path.addRoundedRect(badge, 7, 7);
    painter->fillPath(path, fill);
    painter->setFont(navFont(8));
    painter->setPen(pen);
    painter->drawText(badge, Qt::AlignCenter, badgeText(info));
}

void NavRowPainter::paintText(QPainter* painter, const QRect& row, int margin, const QString& text,
                              const QColor& color)
{
    painter->setPen(color);
    painter->setFont(navFont(9));
    painter->drawText(row.adjusted(margin, 0, -margin, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}

QPixmap NavRowPainter::crossSign(const QColor& color, bool collapsed)
{
    QPixmap sign(18, 16);
    sign.fill(Qt::transparent);
    QPainter p(&sign);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, 2));
    // The horizontal stroke runs from x 8 to the picture's right edge; the vertical stroke at x 12
    // crosses it only when collapsed, which turns the minus into a plus.
    p.drawLine(8, 8, 18, 8);
    if (collapsed)
        p.drawLine(12, 4, 12, 12);
    return sign;
}

void NavRowPainter::paintSign(QPainter* painter, const QRect& row, int x, const QPixmap& sign)
{
    const int cy = (row.top() + row.bottom()) / 2;
    painter->drawPixmap(QRect(x, cy - 7, 16, 16), sign);
}
