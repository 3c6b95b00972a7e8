#pragma once

// Reading the self-painted widgets' pictures: where a colour lies, and how
// far a text's ink reaches.

#include <QColor>
#include <QImage>
#include <QRect>

namespace PixelProbe {

// Colours within a few steps per channel count as one (antialiased edges
// and gradients aside).
inline bool near(const QColor& a, const QColor& b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// The bounding box, in the image's pixels, of the pixels near colour in
// area (the whole image when area is empty).
inline QRect inkBox(const QImage& image, const QColor& colour, QRect area = QRect(), int tolerance = 40)
{
    if (area.isEmpty())
        area = image.rect();
    area &= image.rect();
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (near(image.pixelColor(x, y), colour, tolerance))
                box |= QRect(x, y, 1, 1);
    return box;
}

// How many pixels of area are near colour.
inline int count(const QImage& image, const QColor& colour, QRect area = QRect(), int tolerance = 6)
{
    if (area.isEmpty())
        area = image.rect();
    area &= image.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += near(image.pixelColor(x, y), colour, tolerance) ? 1 : 0;
    return n;
}

} // namespace PixelProbe
