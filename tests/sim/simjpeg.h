#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QVector>

// JPEG frames of every kind a preview node might send: encoded by libjpeg
// in any colour space, baseline or progressive with a chosen number of
// scans, with restart markers or other sampling; and frames built byte by
// byte as a faulty or hostile node might send them: a header that claims a
// size and any number of scans that carry no data at all.
namespace SimJpeg {

enum class Colour { YCbCr, Grey, Rgb, Cmyk, Ycck };

struct Encoding
{
    Colour colour = Colour::YCbCr;
    int quality = 80;
    bool progressive = false;
    // Progressive only: exactly this many scans, from 1 (the DC of all
    // components) to 1 + 63 per component; 0 takes libjpeg's own script.
    int scans = 0;
    // A restart marker every this many MCU rows; 0: none.
    int restartRows = 0;
    // Sampling factors (x horizontal, y vertical) per component; empty:
    // libjpeg's defaults (2 x 2 for the first of YCbCr and YCCK).
    QVector<QPoint> sampling;
};

// The picture as the encoding asks. CMYK and YCCK store inverted ink, as
// Adobe's writers do: a white pixel is stored as full values. Empty when
// libjpeg refuses the encoding.
QByteArray encode(const QImage& image, const Encoding& encoding);

struct Craft
{
    QSize size;
    int components = 3;      // 1 to 4; 4 carry an Adobe marker
    bool ycck = false;       // 4 components: YCCK rather than CMYK
    QPoint firstSampling{1, 1}; // of the first component; the others 1 x 1
    bool progressive = true;
    int scans = 1;           // each a DC scan (progressive) or a whole scan, of every component
};

// A frame of a header and empty scans: libjpeg starts on it, and every
// scan costs a pass over all its blocks although the frame has no data.
QByteArray craft(const Craft& craft);
// The same for a first component sampled 1 x 1 and four components of CMYK.
QByteArray craft(QSize size, int components, bool progressive, int scans = 1);

// Frames of a hostile preview node, each a few hundred bytes. The first
// starts one scan and takes about 49 MiB of working memory (the
// coefficients of all its blocks); the second is as large and starts one
// scan more than a decode may, each a pass over all its blocks: it is
// always refused, after up to the whole decode time a frame may take.
QByteArray hungryFrame();
QByteArray refusedFrame();
// A valid frame of some 600 bytes whose decode is as costly as its scans
// allow: as many as a decode may start, each a pass over 2048 x 2048
// blocks of grey. It decodes, after some 60 ms of a fast processor.
QByteArray costlyFrame();

// A camera-like picture: light falling across the scene, shapes, a caption
// and sensor noise.
QImage scene(QSize size);

} // namespace SimJpeg
