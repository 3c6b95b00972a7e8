// The start's log line names the platform the console runs on.

#include "shell/startup.h"

#include <QLoggingCategory>
#include <QStringList>
#include <QtTest>

namespace {
QStringList g_lines;
// Keeps debug messages of every category as "category: message", so the comparison also checks
// which category logged the line.
void keepLine(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    if (type == QtDebugMsg)
        g_lines << QString::fromLatin1(ctx.category) + QStringLiteral(": ") + msg;
}
} // namespace

class TestStartupLog : public QObject
{
    Q_OBJECT

private slots:
    void platformLine();
};

void TestStartupLog::platformLine()
{
    // Without this rule the category's debug line is filtered out before it reaches keepLine.
    QLoggingCategory::setFilterRules(QStringLiteral("velmorant.shell.debug=true"));
    g_lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepLine);
    Startup::logPlatform();
    // The handler is put back before the checks, so their output goes the usual way and keepLine
    // records nothing more.
    qInstallMessageHandler(previous);
#if defined(Q_OS_LINUX)
    QCOMPARE(g_lines, QStringList{QStringLiteral("velmorant.shell: Q_OS_LINUX")});
#elif defined(Q_OS_WIN)
    QCOMPARE(g_lines, QStringList{QStringLiteral("velmorant.shell: Q_OS_WIN")});
#else
    // Elsewhere the exact text is not fixed: one line, and not the Windows one.
    QCOMPARE(g_lines.size(), 1);
    QVERIFY(!g_lines.first().contains(QStringLiteral("Q_OS_WIN")));
#endif
}

QTEST_GUILESS_MAIN(TestStartupLog)
#include "tst_startuplog.moc"
