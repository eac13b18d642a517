/*
 * Encodes a message's JSON object as UTF-8 without added whitespace.
 */
#include "jsonserializer.h"

#include <QJsonDocument>

USBResult<QByteArray> JSONSerializer::serialize(const USBJSONEncodable &message) const
{
    return QJsonDocument(message.jsonObject()).toJson(QJsonDocument::Compact);
}
