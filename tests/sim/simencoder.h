#pragma once

#include "simcamera.h"

#include <QHostAddress>
#include <QList>

class SimThread;

// A multi-channel video encoder (or recorder) as ONVIF sees it: one camera
// per channel on one address, each channel its own device service on a port
// of its own (kFirstPort, then the next ones), each answering discovery for
// itself. Every channel serves one stream, rtsp://<address>:554/ch<n>.
class SimEncoder
{
public:
    static constexpr quint16 kFirstPort = 8001;

    // The channels are made in `thread` and live as long as it does.
    SimEncoder(SimThread* thread, int channels);

    // Listens on the address and answers discovery, each channel with
    // `config` (its profiles replaced by its own stream); false when a
    // channel cannot.
    bool start(const QHostAddress& address, const SimCamera::Config& config);
    // Every channel takes `config`, its profiles replaced by its own stream.
    void setConfig(const SimCamera::Config& config);
    void shutdown();

    const QList<SimCamera*>& channels() const { return m_channels; }
    // The device service addresses of the channels, in channel order.
    QStringList deviceUrls() const;

private:
    SimCamera::Config channelConfig(const SimCamera::Config& config, int channel) const;

    QList<SimCamera*> m_channels;
    QHostAddress m_address;
};
