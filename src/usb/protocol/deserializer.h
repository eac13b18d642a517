#pragma once

#include "error.h"
#include "result.h"

#include <QByteArrayView>
#include <QJsonValue>

/// Turns the bytes of a frame payload into a value of a decodable type, or says why it cannot. A decodable
/// type has `static Result<T, Error> decode(QJsonValue)`, which owns the parsed value and may let go of it
/// early. Any thread.
class Deserializer
{
public:
    virtual ~Deserializer() = default;

    /// The JSON value the bytes hold. The bytes are only read during the call, never copied whole.
    virtual Result<QJsonValue, Error> deserializeValue(QByteArrayView bytes) const = 0;

    template<class Decodable> Result<Decodable, Error> deserialize(QByteArrayView bytes) const
    {
        Result<QJsonValue, Error> value = deserializeValue(bytes);
        if (!value.hasValue()) {
            return value.error();
        }
        return Decodable::decode(std::move(value.value()));
    }
};
