#include "cgetimage1.h"

namespace {
constexpr int HeaderWaitMs = 1000;
}

CGetImage1::CGetImage1(ClientLib::SIGNAL_RESOURCE signalRes, QObject* parent)
    : PictureClient(signalRes, parent, Variant{HeaderWaitMs, false, true})
{
    launch();
}

CGetImage1::~CGetImage1()
{
    halt();
}

void CGetImage1::linkReported(bool isError)
{
    emit connectState(isError);
}
