#pragma once

#include <QImage>

// The picture a preview tile or window view shows while its signal has no
// picture: before the first frame, and after a link that was up has failed.
QImage noSignalPicture();
