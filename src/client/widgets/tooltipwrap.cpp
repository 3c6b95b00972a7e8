#include "widgets/tooltipwrap.h"

#include "common/logging.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QScreen>
#include <QTextDocument>
#include <QTextLayout>

namespace {

QPointer<ToolTipWrap> g_installed;

} // namespace

QLabel* ToolTipWrap::shownTip()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        if (window->inherits("QTipLabel") && window->isVisible())
            return qobject_cast<QLabel*>(window);
    return nullptr;
}

ToolTipWrap::ToolTipWrap(QObject* parent) : QObject(parent) {}

void ToolTipWrap::install()
{
    if (g_installed || !qApp)
        return;
    g_installed = new ToolTipWrap(qApp);
    qApp->installEventFilter(g_installed);
    // A line of the start-up log: the running console wraps its tips.
    qCDebug(lcWidgets) << "tool tip wrap installed";
}

bool ToolTipWrap::isInstalled()
{
    return !g_installed.isNull();
}

int ToolTipWrap::lineWidth(const QFont& font, int screenWidth)
{
    // Sixty characters of the font read as one line; a small screen gets a
    // third of its width.
    return qMax(1, qMin(QFontMetrics(font).averageCharWidth() * 60, screenWidth / 3));
}

QStringList ToolTipWrap::lines(const QString& text, const QFont& font, int width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QStringList out;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        const int from = out.size();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            out << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        if (out.size() == from)
            out << QString();
    }
    return out;
}

void ToolTipWrap::wrapShownTip(const QPoint& pointer)
{
    QLabel* tip = shownTip();
    // A rich text tip wraps of itself; one wrapped already is rich text too.
    if (!tip || Qt::mightBeRichText(tip->text()))
        return;
    QScreen* screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        screen = tip->screen();
    const QRect area = screen->availableGeometry();
    const int width = lineWidth(tip->font(), area.width());
    const QString text = tip->text();
    if (QFontMetrics(tip->font()).horizontalAdvance(text) <= width && !text.contains(QLatin1Char('\n')))
        return;
    QStringList lines = ToolTipWrap::lines(text, tip->font(), width);
    for (QString& line : lines)
        line = line.toHtmlEscaped();
    tip->setWordWrap(false);
    tip->setText(QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(lines.join(QStringLiteral("<br/>"))));
    tip->resize(tip->sizeHint());
    // Beside the pointer, as Qt places a tip, and on the screen.
    QPoint at = pointer + QPoint(2, 16);
    if (at.x() + tip->width() > area.right())
        at.setX(pointer.x() - 4 - tip->width());
    if (at.y() + tip->height() > area.bottom())
        at.setY(pointer.y() - 24 - tip->height());
    at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() + 1 - tip->width())));
    at.setY(qBound(area.top(), at.y(), qMax(area.top(), area.bottom() + 1 - tip->height())));
    tip->move(at);
}

bool ToolTipWrap::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip || m_inside || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    auto* help = static_cast<QHelpEvent*>(event);
    // A tip nobody below gave, handed on by the application to the parents:
    // the walk below has asked them already.
    if (m_askedOf && help->globalPos() == m_askedAt && widget->isAncestorOf(m_askedOf)) {
        event->ignore();
        return true;
    }
    m_askedOf = widget;
    m_askedAt = help->globalPos();
    // Until the application is done with this tip.
    QMetaObject::invokeMethod(this, [this] { m_askedOf.clear(); }, Qt::QueuedConnection);
    // The tip asked for as the application asks, from this widget up, then
    // wrapped.
    m_inside = true;
    QCoreApplication::sendEvent(widget, event);
    m_inside = false;
    wrapShownTip(help->globalPos());
    return true;
}
