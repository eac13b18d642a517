/*
 * Renders a message's JSON object as compact text, returning no error.
 */
#include "jsonserializer.h"

#include <QJsonDocument>

Result<QByteArray, Error> JSONSerializer::serialize(const USBJSONEncodable &message) const
{
    return QJsonDocument(message.jsonObject()).toJson(QJsonDocument::Compact);
}
