#pragma once

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Records what is logged while it lives, from any thread, and passes it on:
// for tests that assert what was logged, how often, or in what order. One
// at a time.
class LogRecorder
{
public:
    LogRecorder()
    {
        QMutexLocker lock(&s_mutex);
        s_current = this;
        m_previous = qInstallMessageHandler(&LogRecorder::handle);
    }
    ~LogRecorder()
    {
        QMutexLocker lock(&s_mutex);
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    // The messages of that type matching `pattern`, in the order logged.
    QStringList messages(QtMsgType type, const QRegularExpression& pattern = QRegularExpression()) const
    {
        QMutexLocker lock(&s_mutex);
        QStringList out;
        for (const auto& m : m_messages)
            if (m.first == type && pattern.match(m.second).hasMatch())
                out.append(m.second);
        return out;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        QMutexLocker lock(&s_mutex);
        if (!s_current)
            return;
        s_current->m_messages.append({type, message});
        s_current->m_previous(type, context, message);
    }

    static inline QMutex s_mutex{QMutex::Recursive};
    static inline LogRecorder* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QList<QPair<QtMsgType, QString>> m_messages;
};
