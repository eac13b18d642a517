/*
 * Parses the bytes as one JSON document and returns its root array or object as a value, or a
 * dataCorrupted error with the parser's own text.
 */
#include "jsondeserializer.h"

#include "jsondecodingerror.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

Result<QJsonValue, Error> JSONDeserializer::deserializeValue(QByteArrayView bytes) const
{
    // fromRawData only points at the bytes; the parser never keeps the array.
    const QByteArray view = QByteArray::fromRawData(bytes.data(), bytes.size());
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(view, &parseError);
    // Empty input ends here too, since it parses to a null document.
    if (document.isNull()) {
        return JSONDecodingError::dataCorrupted(parseError.errorString());
    }
    if (document.isArray()) {
        return QJsonValue(document.array());
    }
    return QJsonValue(document.object());
}
