#include "preview/nosignalpicture.h"

QImage noSignalPicture()
{
    // Decoded once; QImage copies share the pixels until one is written.
    static const QImage picture(QStringLiteral(":/image/nosignal.png"));
    return picture;
}
