#pragma once

#include "error.h"

#include <optional>

#include <QString>

/// The errors a transport replies with when it cannot take a print request on: the request itself is invalid,
/// or something inside the relay failed. Shared by the HTTP and the USB transport. Any thread.
class PrintServerError
{
public:
    static constexpr const char *kDomain = "PrintServerError";
    /// Key of the detail text in Error::userInfo, when one was given.
    static constexpr const char *kDetailKey = "detail";
    enum class Code
    {
        invalidRequest = 0,
        internalError = 1
    };

    /// "The request was invalid.", followed by a space and `detail` when one is given.
    static Error invalidRequest(std::optional<QString> detail = std::nullopt);
    /// "An internal print server error occurred.", followed by a space and `detail` when one is given.
    static Error internalError(std::optional<QString> detail = std::nullopt);

    /// The reply to a print that failed for a reason no app can act on: domain "PrintErrorDomain", code 0,
    /// "The print server generated an unknown error." (the printing module's unknown error, made here for the
    /// transports, which answer with it a request that an orderly end cuts short).
    static Error unknownPrintError();
    /// Whether `error` is one of these errors with the given code (any detail).
    static bool is(const Error &error, Code code)
    {
        return error.is(QString::fromLatin1(kDomain), qint64(code));
    }
};
