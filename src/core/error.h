#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

/// An error value: a domain, a numeric code and the localized description that callers show, report or send.
/// Errors that collect others (a failed start of several servers) keep them as underlying errors.
/// Immutable once made; copies may travel between threads.
class Error
{
public:
    Error() = default;
    Error(QString domain, qint64 code, QString localizedDescription, QVariantMap userInfo = {},
        QList<Error> underlyingErrors = {})
        : m_domain(std::move(domain))
        , m_code(code)
        , m_localizedDescription(std::move(localizedDescription))
        , m_userInfo(std::move(userInfo))
        , m_underlyingErrors(std::move(underlyingErrors))
    { }

    const QString &domain() const { return m_domain; }
    qint64 code() const { return m_code; }
    const QString &localizedDescription() const { return m_localizedDescription; }
    /// Extra, non-localized facts an error type keeps for its own transports (for example a detail text).
    const QVariantMap &userInfo() const { return m_userInfo; }
    const QList<Error> &underlyingErrors() const { return m_underlyingErrors; }
    /// Key in userInfo of a fuller description for the operator: the relay's own troubles (a folder, the
    /// space left on a disk) are told to the operator, never to the apps, which hear localizedDescription.
    static constexpr const char *kOperatorDescriptionKey = "operator_description";
    /// What the operator is shown (window, log, history): the fuller description when there is one.
    QString operatorDescription() const
    {
        const QVariant fuller = m_userInfo.value(QString::fromLatin1(kOperatorDescriptionKey));
        return fuller.isValid() ? fuller.toString() : m_localizedDescription;
    }

    bool is(const QString &domain, qint64 code) const { return m_domain == domain && m_code == code; }

    friend bool operator==(const Error &a, const Error &b)
    {
        return a.m_domain == b.m_domain && a.m_code == b.m_code
            && a.m_localizedDescription == b.m_localizedDescription && a.m_userInfo == b.m_userInfo
            && a.m_underlyingErrors == b.m_underlyingErrors;
    }

private:
    QString m_domain;
    qint64 m_code = 0;
    QString m_localizedDescription;
    QVariantMap m_userInfo;
    QList<Error> m_underlyingErrors;
};
