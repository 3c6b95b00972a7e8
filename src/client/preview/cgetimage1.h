#pragma once

#include "pictureclient.h"

#include <QMutex>

// The picture client of the input signal page: one at a time, for the
// signal whose preview the page shows. It reports its link through
// connectState and keeps the last picture while a link is rebuilt. The
// client starts on construction, so a report made before anything was
// connected to connectState is handed to the first connection made.
class CGetImage1 : public PictureClient
{
    Q_OBJECT

public:
    CGetImage1(ClientLib::SIGNAL_RESOURCE signalRes, QObject* parent);
    ~CGetImage1() override;

signals:
    // true after each failed link attempt, false each time the connection
    // is established (both from the worker thread).
    void connectState(bool isError);

protected:
    void linkReported(bool isError) override;
    void connectNotify(const QMetaMethod& signal) override;

private:
    QMutex m_reportMutex;
    bool m_unheard = false;   // the last report was made with nothing connected
    bool m_lastError = false; // what the last report said
};
