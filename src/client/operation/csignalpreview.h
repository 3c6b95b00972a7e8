#pragma once

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QUuid>

// One preview tile of the operation screen: the latest picture of one
// signal with the signal's name over it, an optional highlight, and a drag
// source that carries the signal to the wall. The page sets the signal,
// title, highlight and pictures; the tile only draws and starts drags.
class CSignalPreView : public QLabel
{
    Q_OBJECT

public:
    explicit CSignalPreView(QWidget* parent = nullptr);
    ~CSignalPreView() override;

    void setSelected(bool selected);
    // Drags the tile's signal: the text of its id, braces included.
    void startDrag();

    // Stepping the title font down for a long title stops at this size;
    // a tile under about 44 pixels starts, and stays, below it.
    static constexpr double MinimumFontSize = 4.0;

    // Written directly by the page (which also clears the highlight without
    // a repaint when it pages on).
    QUuid m_signalId; // null when the tile shows no signal
    QString m_name;   // the title
    bool m_selected;  // highlighted

public slots:
    void updatePixmap(QImage& img);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    int m_pressX;
    int m_pressY;
    QPixmap m_pixmap;
    double m_fontSize = 0; // point size of the title font
    struct Title
    {
        QString name;
        int width = -1;
        QFont font;
        QString elided;
    } m_title; // the title as last elided
};
