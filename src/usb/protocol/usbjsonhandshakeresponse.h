#pragma once

#include "usbjsonencodable.h"

/// The server's display name as sent in a handshake reply and in a name change: {"server_name": name}. A
/// value.
class USBJSONHandshakeResponse final : public USBJSONEncodable
{
public:
    explicit USBJSONHandshakeResponse(QString serverName)
        : m_serverName(std::move(serverName))
    { }

    const QString &serverName() const { return m_serverName; }

    QJsonObject jsonObject() const override;
    QString description() const override;

private:
    QString m_serverName;
};
