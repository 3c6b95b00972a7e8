#pragma once

#include "picturechannel.h"

#include <QObject>

class QTcpSocket;

// A picture client without a thread of its own: the caller links it to a
// node and asks for frames, blocking its own thread for the waits.
class CGetJpg : public QObject
{
    Q_OBJECT

public:
    explicit CGetJpg(QObject* parent = nullptr);
    ~CGetJpg() override;

    // Links to the node named in a signal's parameter block, for that signal
    // type; any earlier link is closed first.
    bool setLinkHost(unsigned char* cmd, int type);
    // 1: a frame in body; 0: no newer frame, or no answer within the wait;
    // -1: the link failed and is closed.
    int GetImage(QByteArray& body);
    void closeLink();
    bool isLinked() const { return m_linked; }
    // How long GetImage waits for an answer: 100 ms unless set.
    void setAnswerWaitMs(int ms) { m_answerWaitMs = ms; }

private:
    void onSocketError(int error);

    QTcpSocket* m_socket;
    PictureChannel m_channel;
    bool m_linked = false;
    qint32 m_frameId = 0;
    int m_answerWaitMs;
};
