#pragma once

#include "error.h"

#include <QString>

#include <optional>

/// Why a publication of the network service failed: a DNS-SD error code (the NSNetServices codes -72000 to
/// -72007) and the prefix sentence the operator sees before the reason. A value; any thread.
class DiscoveryServiceError
{
public:
    static constexpr const char *kDomain = "NSNetServicesErrorDomain";

    static constexpr int kUnknown = -72000;
    static constexpr int kCollision = -72001;
    static constexpr int kNotFound = -72002;
    static constexpr int kActivityInProgress = -72003;
    static constexpr int kBadArgument = -72004;
    static constexpr int kCancelled = -72005;
    static constexpr int kInvalid = -72006;
    static constexpr int kTimeout = -72007;

    DiscoveryServiceError(std::optional<QString> localizedDescriptionPrefix, int code)
        : m_localizedDescriptionPrefix(std::move(localizedDescriptionPrefix))
        , m_code(code)
    { }

    const std::optional<QString> &localizedDescriptionPrefix() const { return m_localizedDescriptionPrefix; }
    int code() const { return m_code; }

    /// asSentence(prefix), a space and message(code); the message alone without a prefix.
    QString localizedDescription() const;
    /// The error value: domain kDomain, code(), localizedDescription().
    Error error() const;
    operator Error() const { return error(); }

    /// The localized message for a code; unlisted codes share a generic message.
    static QString message(int code);
    /// Trims white space and line breaks, capitalizes the first character and ends the text with a full stop.
    /// An empty text stays empty; a text of white space only becomes ".".
    static QString asSentence(const QString &text);

private:
    std::optional<QString> m_localizedDescriptionPrefix;
    int m_code = kUnknown;
};
