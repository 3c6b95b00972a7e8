/*
 * A proxy style for a tab bar that gives every tab one fixed size and paints each tab as an
 * outlined box with a fill for its state, an optional icon and centred white text. styleTabs
 * creates one, parents it to the bar so it goes with the bar, and installs it. drawControl passes
 * the whole tab to the base, which asks for the shape and the label in turn; only the label step
 * paints.
 */
#include "widgets/customtabstyle.h"

#include <QPainter>
#include <QTabBar>
#include <QTabWidget>
#include <QStyleOption>

namespace {
const QColor kOutline(30, 144, 255);
const QColor kSelectedFill(70, 139, 209);
const QColor kHoverFill(70, 139, 150);
const QColor kHoverOutline(253, 135, 50);
}

CustomTabStyle::CustomTabStyle(int width, int height, bool vertical, QStyle* style)
    : QProxyStyle(style), m_width(quint16(width)), m_height(quint16(height)), m_vertical(vertical)
{
}

void CustomTabStyle::styleTabs(QTabWidget* tabs, int width, int height, bool vertical)
{
    auto* style = new CustomTabStyle(width, height, vertical);
    style->setParent(tabs->tabBar());
    tabs->tabBar()->setStyle(style);
}

QSize CustomTabStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                       const QSize& size, const QWidget* widget) const
{
    if (type == CT_TabBarTab)
        return QSize(m_width, m_height);
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

void CustomTabStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const
{
    if (element == CE_TabBarTab) {
        // The base draws a tab as shape then label, both asked of this style.
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    if (element == CE_TabBarTabLabel) {
        if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option))
            drawTab(*tab, painter);
    }
    // Every other element, the tab shape included, draws nothing.
}

void CustomTabStyle::drawTab(const QStyleOptionTab& tab, QPainter* painter) const
{
    const QRect r = tab.rect;
    // Two pixels less each way, so a 100×40 tab is outlined as 98×38 from its top-left corner.
    const QRect inner(r.left(), r.top(), r.width() - 2, r.height() - 2);

    painter->save();
    painter->setPen(kOutline);
    painter->drawRect(inner);
    if (tab.state & State_Selected) {
        painter->setBrush(kSelectedFill);
    } else if (tab.state & State_MouseOver) {
        painter->setBrush(kHoverFill);
        painter->setPen(kHoverOutline);
    }
    // Drawn again over the plain outline with the fill and, when hovered, the hover outline; a
    // selected tab never shows the hover look.
    painter->drawRect(inner);
    painter->restore();

    if (!tab.icon.isNull()) {
        const QPixmap icon = tab.icon.pixmap(QSize(20, 20), QIcon::Normal, QIcon::Off);
        // The 20-pixel icon sits 5 pixels in from the left, centred on the inner height: a
        // 40-pixel tab has inner height 38, giving a top offset of 9.
        painter->drawPixmap(QRect(r.left() + 5, r.top() + (inner.height() - 20) / 2, 20, 20), icon);
    }

    painter->setFont(QFont(QStringLiteral("微软雅黑"), 11));
    painter->setPen(QColor(QStringLiteral("white")));
    painter->drawText(inner, Qt::AlignCenter, tab.text);
}
