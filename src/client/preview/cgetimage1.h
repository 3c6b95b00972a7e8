#pragma once

#include "pictureclient.h"

// The picture client of the input signal page: one at a time, for the
// signal whose preview the page shows. It reports its link through
// connectState and keeps the last picture while a link is rebuilt.
class CGetImage1 : public PictureClient
{
    Q_OBJECT

public:
    CGetImage1(ClientLib::SIGNAL_RESOURCE signalRes, QObject* parent);
    ~CGetImage1() override;

signals:
    // true after each failed link attempt (worker thread); false each time
    // the connection is established (GUI thread).
    void connectState(bool isError);

protected:
    void linkReported(bool isError) override;
};
