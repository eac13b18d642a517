#pragma once

#include "netservicepublisher.h"

#include <memory>

class AvahiConnection;

/// Publishes through the system's Avahi daemon (over D-Bus), with Avahi's callbacks on the main thread's
/// event loop. The daemon connection is opened at the first publication. When the daemon stops and comes
/// back, every service that was published is registered again. Errors are given the NSNetServices codes of
/// DiscoveryServiceError: a name conflict that no alternative name resolves -72001; daemon not running or not
/// reachable (also D-Bus) -72002; a name, type, port or domain the daemon rejects -72006; a timeout -72007;
/// anything else -72000. Main thread only.
class AvahiNetServicePublisher : public NetServicePublisher
{
public:
    AvahiNetServicePublisher();
    ~AvahiNetServicePublisher() override;

    std::unique_ptr<NetService> makeService(
        const QString &domain, const QString &type, const QString &name, quint16 port) override;

    /// The DiscoveryServiceError code for an Avahi error code.
    static int discoveryErrorCode(int avahiError);

private:
    std::shared_ptr<AvahiConnection> m_connection;
};
