/*
 * Runs a multi-channel encoder as one SimCamera per channel, created in the given thread, all on
 * one address. start stores that address, then configures each channel, listens and answers
 * discovery. channelConfig builds each channel's stream address from the stored address, so
 * setConfig before start gives addresses built from an empty one.
 */
#include "simencoder.h"

#include "simthread.h"

SimEncoder::SimEncoder(SimThread* thread, int channels)
{
    for (int i = 0; i < channels; ++i)
        m_channels.append(thread->create<SimCamera>());
}

bool SimEncoder::start(const QHostAddress& address, const SimCamera::Config& config)
{
    m_address = address;
    for (int i = 0; i < m_channels.size(); ++i) {
        SimCamera* channel = m_channels.at(i);
        channel->setConfig(channelConfig(config, i));
        // Channel i listens on kFirstPort + i (channel 2 on 8003); the first failure returns false
        // and leaves earlier channels listening.
        if (!channel->listen(address, quint16(kFirstPort + i)) || !channel->answerDiscovery())
            return false;
    }
    return true;
}

void SimEncoder::setConfig(const SimCamera::Config& config)
{
    for (int i = 0; i < m_channels.size(); ++i)
        m_channels.at(i)->setConfig(channelConfig(config, i));
}

void SimEncoder::shutdown()
{
    for (SimCamera* channel : qAsConst(m_channels))
        channel->shutdown();
}

QStringList SimEncoder::deviceUrls() const
{
    QStringList urls;
    for (const SimCamera* channel : m_channels)
        urls.append(channel->deviceUrl());
    return urls;
}

SimCamera::Config SimEncoder::channelConfig(const SimCamera::Config& config, int channel) const
{
    SimCamera::Config c = config;
    const QString name = QStringLiteral("ch%1").arg(channel + 1);
    c.profiles = {{QStringLiteral("Profile_%1").arg(channel + 1),
                   QStringLiteral("rtsp://%1:554/%2").arg(m_address.toString(), name), false}};
    // An empty name stays empty; "Hall" becomes "Hall ch2".
    if (!config.name.isEmpty())
        c.name = config.name + QLatin1Char(' ') + name;
    return c;
}
