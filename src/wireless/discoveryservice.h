#pragma once

#include "discoverydelegate.h"
#include "netservice.h"
#include "netservicepublisher.h"
#include "task.h"

#include <QString>

#include <memory>
#include <optional>

/// Publishes the print endpoint by DNS-SD: one service of type serviceName() in the domain "local.", named
/// displayName(), on port(), without a TXT record. Each publication's outcome is a task that completes once
/// the service is registered, fails with a DiscoveryServiceError (whose description starts with the error
/// prefix), or is cancelled when the registration is withdrawn first. A failed publication withdraws itself,
/// so the next publish() starts afresh. Main thread only.
class DiscoveryService
{
public:
    static constexpr const char *kDomain = "local.";

    /// Publishes through `publisher` (the relay's is chosen by AppDependencies), which must be given.
    DiscoveryService(QString serviceName, quint16 port, std::optional<QString> localizedErrorPrefix,
        std::unique_ptr<NetServicePublisher> publisher);
    /// Withdraws the registration, if any.
    ~DiscoveryService();
    DiscoveryService(const DiscoveryService &) = delete;
    DiscoveryService &operator=(const DiscoveryService &) = delete;

    const QString &serviceName() const { return m_serviceName; }
    quint16 port() const { return m_port; }
    const std::optional<QString> &localizedErrorPrefix() const { return m_localizedErrorPrefix; }
    /// The service instance name (the server name); empty until set.
    const QString &displayName() const { return m_displayName; }
    /// Only stores the name; see rename() to change a registration.
    void setDisplayName(const QString &displayName) { m_displayName = displayName; }
    /// The current registration, from publish() until unpublish(); nullptr when there is none.
    NetService *netService() const { return m_netService.get(); }
    DiscoveryDelegate *delegate() const { return m_delegate.get(); }

    /// The task of the current registration; when there is none, starts one and returns its task.
    VoidTask publish();
    /// Sets displayName. With a registration, withdraws it and publishes under the new name, returning the
    /// new task; without one, returns nothing and the name is used by the next publish().
    std::optional<VoidTask> rename(const QString &name);
    /// Withdraws the registration, if any: no callbacks follow, and a pending task is cancelled.
    void unpublish();

private:
    QString m_serviceName;
    quint16 m_port = 0;
    std::optional<QString> m_localizedErrorPrefix;
    QString m_displayName;
    std::unique_ptr<NetServicePublisher> m_publisher;
    std::unique_ptr<NetService> m_netService;
    std::shared_ptr<DiscoveryDelegate> m_delegate;
    // Lets a queued continuation find out whether this object still exists.
    std::shared_ptr<DiscoveryService *> m_self;
};
