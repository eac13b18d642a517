#pragma once

#include "usbjsonencodable.h"
#include "usbresult.h"

#include <QByteArray>

/// Turns a message into the bytes of a frame payload, or says why it cannot. Any thread.
class Serializer
{
public:
    virtual ~Serializer() = default;
    virtual USBResult<QByteArray> serialize(const USBJSONEncodable &message) const = 0;
};
