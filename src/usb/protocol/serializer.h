#pragma once

#include "error.h"
#include "result.h"
#include "usbjsonencodable.h"

#include <QByteArray>

/// Turns a message into the bytes of a frame payload, or says why it cannot. Any thread.
class Serializer
{
public:
    virtual ~Serializer() = default;
    virtual Result<QByteArray, Error> serialize(const USBJSONEncodable &message) const = 0;
};
