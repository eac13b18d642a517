/*
 * Builds the one-key JSON object and the diagnostic text from the stored server name.
 */
#include "usbjsonhandshakeresponse.h"

QJsonObject USBJSONHandshakeResponse::jsonObject() const
{
    return { { QStringLiteral("server_name"), m_serverName } };
}

QString USBJSONHandshakeResponse::description() const
{
    return QStringLiteral("USBJSONHandshakeResponse(serverName: \"%1\")").arg(m_serverName);
}
