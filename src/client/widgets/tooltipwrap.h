#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QFont;
class QLabel;
class QWidget;

// A long tool tip wraps. Qt shows a plain-text tip on one line however long
// it is, so that the tip of a 300-character name runs off the screen. After
// a widget (a label, a row of a list, a tree's item) has put its tip up,
// one that is wider than a few dozen characters is laid out again in lines
// of that width, broken between words where it can and inside a word where
// it must, and placed beside the pointer on the screen.
//
// One filter for the whole application, installed once at start-up, so
// that every page and dialog gets it, the rows they fill later included.
class ToolTipWrap : public QObject
{
    Q_OBJECT

public:
    // Installs the filter on the application; once is enough, a second call
    // does nothing. Needs the application object.
    static void install();
    static bool isInstalled();

    // The widest a tip's line may be, in pixels of `font`, on a screen
    // `screenWidth` wide.
    static int lineWidth(const QFont& font, int screenWidth);
    // The lines of `text` (its own line breaks kept) that fit `width`
    // pixels of `font`.
    static QStringList lines(const QString& text, const QFont& font, int width);
    // The tip Qt has up now, if any: its own label, a window of its own.
    static QLabel* shownTip();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ToolTipWrap(QObject* parent);
    // The tip up now, if it is a plain text too wide: wrapped and placed
    // at `pointer` again.
    static void wrapShownTip(const QPoint& pointer);

    bool m_inside = false;
    // Where the last tip was asked for, and by whom: the application hands a
    // tip nobody gave on to the parents, which the walk has passed already.
    QPointer<QWidget> m_askedOf;
    QPoint m_askedAt;
};
