#pragma once

#include <QString>
#include <QStringList>

// The title of a dialog that shows one record of the installation: its own
// title, then whose data it shows, so that the record stays named whatever
// the operator types into the form.
class RecordTitle
{
public:
    RecordTitle() = delete;

    // "设备配置：127.0.0.1". A name longer than a title bar shows is cut,
    // with "…" at the cut.
    static QString of(const QString& title, const QString& name);
    // The first few of several names, then how many there are in all:
    // "设备配置：127.0.0.1、127.0.0.2等5台"; the title alone for none.
    static QString ofSeveral(const QString& title, const QStringList& names, const QString& countWord);

    // The longest name shown whole, in characters.
    static constexpr int MaxNameChars = 40;
    // How many of several names are shown.
    static constexpr int MaxNames = 3;
};
