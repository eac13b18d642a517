/*
 * Ends one publication task from whichever callback arrives, or from the destructor.
 */
#include "discoverydelegate.h"

#include "discoveryserviceerror.h"

DiscoveryDelegate::DiscoveryDelegate(std::optional<QString> localizedErrorPrefix)
    : m_localizedErrorPrefix(std::move(localizedErrorPrefix))
{ }

DiscoveryDelegate::~DiscoveryDelegate()
{
    m_publishTaskSource.setCancelled();
}

void DiscoveryDelegate::netServiceDidPublish(NetService &)
{
    m_publishTaskSource.setResult(Nothing {});
}

void DiscoveryDelegate::netServiceDidNotPublish(NetService &, const QVariantMap &errorDict)
{
    int code = DiscoveryServiceError::kUnknown;
    const QVariant value = errorDict.value(QString::fromLatin1(kErrorCodeKey));
    bool isNumber = false;
    const int number = value.toInt(&isNumber);
    // A missing key gives an invalid QVariant and text that is no number fails the conversion;
    // both leave kUnknown. A number such as -72001 passes through unchanged.
    if (value.isValid() && isNumber) {
        code = number;
    }
    m_publishTaskSource.setError(DiscoveryServiceError(m_localizedErrorPrefix, code).error());
}
