#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

class QPainter;
class QRect;

// What the navigation list and the navigation tree draw alike: the row
// text, the plus and minus sign before a collapsible row and the badge at
// the row's right end.
class NavRowPainter
{
public:
    NavRowPainter() = delete;

    // The badge's text: "999+" for a number above 999, then at most four
    // characters, longer texts shortened with "..".
    static QString badgeText(const QString& info);

    // The badge of info at the right end of row: selected rows swap the
    // badge's two colours.
    static void paintBadge(QPainter* painter, const QRect& row, const QString& info, bool selected,
                           const QColor& selectedBackColor, const QColor& selectedTextColor);

    // The row's text between margins cut from both ends.
    static void paintText(QPainter* painter, const QRect& row, int margin, const QString& text,
                          const QColor& color);

    // An 18 x 16 picture of a minus sign, a plus sign when collapsed.
    static QPixmap crossSign(const QColor& color, bool collapsed);

    // Draws a sign picture 16 x 16 at x, centred on the row.
    static void paintSign(QPainter* painter, const QRect& row, int x, const QPixmap& sign);
};
