#pragma once

#include "error.h"

/// Why a JSON payload could not be read as the message it should be. Any thread.
class JSONDecodingError
{
public:
    static constexpr const char *kDomain = "JSONDecodingError";
    enum class Code
    {
        dataCorrupted = 0,
        keyNotFound = 1,
        typeMismatch = 2,
        valueOutOfRange = 3
    };

    /// The payload is not JSON, or not of the expected shape; `detail` says where.
    static Error dataCorrupted(const QString &detail);
    static Error keyNotFound(const QString &key);
    static Error typeMismatch(const QString &key);
    /// The key holds a number that is not a whole number of 0 or more within 64 bits.
    static Error valueOutOfRange(const QString &key);
};
