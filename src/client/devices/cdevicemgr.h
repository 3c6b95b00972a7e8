#pragma once

#include <QStringList>
#include <QWidget>

// The device page, for now only as far as the main window needs it: it
// opens the discovery sockets, hears the library's findDevice and starts a
// search after login. The page's own build replaces this file.
class CDeviceMgr : public QWidget
{
    Q_OBJECT

public:
    explicit CDeviceMgr(QWidget* parent = nullptr);

    void initDevList();
    void refreshDevList();
    // Addresses that answered the last search, in order of arrival.
    QStringList foundDevices() const { return m_found; }

public Q_SLOTS:
    void IpGetDevMessage(QString ip);

private:
    void listenForDevices();

    QStringList m_found;
};
