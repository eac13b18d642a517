#pragma once

#include "deserializer.h"

/// The deserializer of the USB protocol: JSON text in UTF-8, read with Qt's JSON parser. Any thread.
class JSONDeserializer final : public Deserializer
{
public:
    Result<QJsonValue, Error> deserializeValue(QByteArrayView bytes) const override;
};
