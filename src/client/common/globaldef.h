#pragma once

#include <QtGlobal>

// A rectangle in panel or wall pixels. Unlike QRect it holds a width and a
// height, not a right and bottom edge: it covers the columns x to x + w - 1
// and the rows y to y + h - 1, and has no notion of validity.
struct QRECT
{
    QRECT(int x = 0, int y = 0, int w = 0, int h = 0);

    bool operator==(const QRECT& other) const;
    // The overlap of the two rectangles. Rectangles that only touch do not
    // intersect; on false only result.w and result.h are defined (both 0).
    bool intersect(const QRECT& other, QRECT& result) const;

    qint32 x;
    qint32 y;
    qint32 w;
    qint32 h;
};

// Half-open on the right and bottom.
bool pointInRect(int x, int y, const QRECT& rect);
// Debug trace of a step number and the current time.
void getCurRealTime(int step);

// The preview settings kept in "systemset.init". Only the frame rate is
// acted on; the two decode limits are stored and passed along.
struct SETTINGS
{
    quint16 nFps = 0;
    quint16 nIpcDecoLimit = 0;
    quint16 nPicDecoLimit = 0;
};
