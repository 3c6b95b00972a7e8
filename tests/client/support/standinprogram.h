#pragma once

#include <QFile>
#include <QString>

// Writes a shell script that stands in for a system program (the ping
// program, say) and makes it executable; its path, or an empty text when it
// could not be written.
inline QString writeStandInProgram(const QString& path, const QString& body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(QStringLiteral("#!/bin/sh\n%1\n").arg(body).toUtf8());
    file.close();
    if (!file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return QString();
    return path;
}
