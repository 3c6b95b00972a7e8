#pragma once

#include "clientlib.h"
#include "common/globaldef.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

// One window of the wall on the wall panel: placed at the window's
// rectangle in panel pixels, showing the latest picture of its source, a
// grey title band while active, and the source's name. The operator drags
// it to move the window and drags its edges and corners to resize it; the
// view reports what was done through its signals and the panel decides what
// is sent and sets the final geometry.
class CVirWnd : public QLabel
{
    Q_OBJECT

public:
    // Zones of the view under the mouse.
    enum Zone {
        Interior = 0,
        Top = 1,
        Bottom = 2,
        Left = 3,
        Right = 4,
        TopLeft = 5,
        BottomRight = 6,
        BottomLeft = 7,
        TopRight = 8
    };
    // The operator cannot resize a view below this many panel pixels a side,
    // so that it keeps an interior to grab and its edges.
    static constexpr int MinimumSide = 20;

    CVirWnd(ClientLib::tagWININFO* info, QWidget* parent);
    ~CVirWnd() override;

    // The source changes; the window's id, rectangle and user stay.
    void setWinInfo(const ClientLib::tagCHANGEWININFO& change);
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // The zone under the view-local point p; also sets the zone's cursor.
    int hitZone(QPoint p);
    // Shows the no-signal picture, one pixmap that every view shares.
    void showNoSignal();
    const QPixmap& picture() const { return m_pixmap; }

    // Kept by the wall panel.
    bool m_expanded;                        // expanded to its grid cells
    ClientLib::tagWINPOSITION m_normalRect; // wall rectangle to restore from the expansion
    ClientLib::tagWINPOSITION m_expandedRect;
    QString m_name;                         // the title: the source's name
    ClientLib::tagWININFO* m_info;          // own copy of the window record

signals:
    void willMove(uint win_id, QRECT pos);
    // Declared for the panel's sake; never emitted.
    void willClose(uint win_id);
    void willActive(uint win_id);
    void mouseDclick(CVirWnd* pWnd, int button);

public slots:
    void updatePixmap(QImage& img);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void dragBy(QPoint global);
    void resizeBy(QPoint global, QPoint local);

    QPixmap m_pixmap;
    QRECT m_geometry; // the last geometry the panel knows, in panel pixels
    int m_pressed;
    int m_zone;
    int m_lastX;
    int m_lastY;
    bool m_active;
};
