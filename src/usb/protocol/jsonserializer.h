#pragma once

#include "serializer.h"

/// The serializer of the USB protocol: compact JSON text in UTF-8, keys as the messages name them. Any
/// thread.
class JSONSerializer final : public Serializer
{
public:
    Result<QByteArray, Error> serialize(const USBJSONEncodable &message) const override;
};
