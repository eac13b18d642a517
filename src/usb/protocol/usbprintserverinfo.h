#pragma once

#include <QString>

#include <mutex>

/// The display name under which the USB print server shows itself to the capture apps. Shared by the server,
/// which renames it, and the handshake handler, which reads it; a read sees the old or the new name whole.
/// Any thread.
class USBPrintServerInfo
{
public:
    explicit USBPrintServerInfo(QString name)
        : m_name(std::move(name))
    { }

    QString name() const
    {
        std::lock_guard guard(m_mutex);
        return m_name;
    }
    void setName(const QString &name)
    {
        std::lock_guard guard(m_mutex);
        m_name = name;
    }

private:
    mutable std::mutex m_mutex;
    QString m_name;
};
