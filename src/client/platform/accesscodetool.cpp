// velmorant-accesscode: sets the device-only access code of the console for
// the user who runs it (the console itself takes no options).
//
//   velmorant-accesscode          asks for the code (six digits) twice, on a
//                                 terminal or as two lines of standard
//                                 input, and stores its hash when both agree
//   velmorant-accesscode --clear  removes the code; every device-only entry
//                                 is refused from then on
//
// The code is never taken from the command line, where other users could
// see it in the process list.

#include "platform/accesscode.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

// One line of standard input; on a terminal without echo, after a prompt.
QString readLine(const char* prompt, bool terminal)
{
    termios saved{};
    if (terminal) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= tcflag_t(~ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    // The whole line is taken, however long, so that the next read starts
    // on the next line; what is kept is enough to tell a code from no code.
    QByteArray bytes;
    for (int c = std::fgetc(stdin); c != EOF && c != '\n'; c = std::fgetc(stdin)) {
        if (bytes.size() < 64)
            bytes.append(char(c));
    }
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputs("\n", stderr);
    }
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    return QString::fromLocal8Bit(bytes);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString error;
    if (args == QStringList{QStringLiteral("--clear")}) {
        if (!AccessCode::clear(&error)) {
            err() << "velmorant-accesscode: " << error << "\n";
            return 1;
        }
        err() << "device-only access code removed\n";
        return 0;
    }
    if (!args.isEmpty()) {
        err() << "usage: velmorant-accesscode [--clear]\n";
        return 2;
    }

    const bool terminal = isatty(STDIN_FILENO);
    const QString code = readLine("access code (6 digits): ", terminal);
    if (!AccessCode::isWellFormed(code)) {
        err() << "velmorant-accesscode: the code must be exactly 6 digits 0-9\n";
        return 1;
    }
    // Both entries are read from a pipe too: a second line that differs (or
    // is missing) must not pass unseen.
    if (readLine("again: ", terminal) != code) {
        err() << "velmorant-accesscode: the two entries differ\n";
        return 1;
    }
    const QString hash = AccessCode::makeHash(code);
    if (hash.isEmpty() || !AccessCode::save(hash, &error)) {
        err() << "velmorant-accesscode: " << (hash.isEmpty() ? QStringLiteral("hashing failed") : error) << "\n";
        return 1;
    }
    err() << "device-only access code set in " << AccessCode::filePath() << "\n";
    return 0;
}
