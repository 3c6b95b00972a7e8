#include "cgetimage.h"

namespace {
// A node answers at once; a short wait keeps the preview moving.
constexpr int HeaderWaitMs = 100;
}

CGetImage::CGetImage(ClientLib::SIGNAL_RESOURCE signalRes, QObject* parent)
    : PictureClient(signalRes, parent, Variant{HeaderWaitMs, true, false})
{
    launch();
}

CGetImage::~CGetImage()
{
    halt();
}
