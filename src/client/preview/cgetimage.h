#pragma once

#include "pictureclient.h"

// The picture client of the operation screen: one per previewable signal.
// The preview tiles and the window views on the wall show its pictures.
// A link that fails shows the no-signal picture until it is back.
class CGetImage : public PictureClient
{
    Q_OBJECT

public:
    CGetImage(ClientLib::SIGNAL_RESOURCE signalRes, QObject* parent);
    ~CGetImage() override;
};
