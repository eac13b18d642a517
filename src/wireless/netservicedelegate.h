#pragma once

#include <QVariantMap>

class NetService;

/// Receives the outcome of a NetService's publication, on the main thread.
class NetServiceDelegate
{
public:
    /// Key of the numeric error code in the error dictionary of netServiceDidNotPublish.
    static constexpr const char *kErrorCodeKey = "NSNetServicesErrorCode";

    virtual ~NetServiceDelegate() = default;
    /// The registration is in place.
    virtual void netServiceDidPublish(NetService &service) = 0;
    /// The registration failed; `errorDict` holds the code under kErrorCodeKey (DiscoveryServiceError's
    /// codes).
    virtual void netServiceDidNotPublish(NetService &service, const QVariantMap &errorDict) = 0;
};
