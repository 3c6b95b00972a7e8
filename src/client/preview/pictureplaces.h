#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QVector>

#include <functional>

class QWidget;

// The places on the GUI thread that show one picture client's pictures:
// preview tiles, windows on the wall panel, the input signal page's label.
// It follows their sizes and reports the smallest size that covers all of
// them, in device pixels, each time that changes.
class PicturePlaces : public QObject
{
    Q_OBJECT

public:
    // How many device pixels a place draws the picture over, when that is
    // not the whole widget.
    using DrawnSize = std::function<QSize(const QWidget* place)>;

    explicit PicturePlaces(std::function<void(QSize bounds)> changed, QObject* parent = nullptr);

    void add(QWidget* place, DrawnSize drawnSize = {});
    void remove(QWidget* place);
    void clear();
    // A place draws over another size than before, other than by a resize.
    void update();

    // Covers every place; invalid while there is none.
    QSize bounds() const { return m_bounds; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Place
    {
        QPointer<QWidget> widget;
        DrawnSize drawnSize;
    };
    int indexOf(const QWidget* place) const;
    void forget(QObject* gone);

    QVector<Place> m_places;
    QSize m_bounds;
    std::function<void(QSize)> m_changed;
};
