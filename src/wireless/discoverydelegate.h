#pragma once

#include "netservicedelegate.h"
#include "task.h"

#include <QString>

#include <optional>

/// Turns the callbacks of one publication attempt into its task: completed once published, failed with a
/// DiscoveryServiceError when the registration was refused, cancelled when the delegate goes away first.
/// Callbacks after the task has ended change nothing. Main thread only.
class DiscoveryDelegate : public NetServiceDelegate
{
public:
    explicit DiscoveryDelegate(std::optional<QString> localizedErrorPrefix);
    ~DiscoveryDelegate() override;
    DiscoveryDelegate(const DiscoveryDelegate &) = delete;
    DiscoveryDelegate &operator=(const DiscoveryDelegate &) = delete;

    const TaskCompletionSource<Nothing> &publishTaskSource() const { return m_publishTaskSource; }
    VoidTask task() const { return m_publishTaskSource.task(); }
    const std::optional<QString> &localizedErrorPrefix() const { return m_localizedErrorPrefix; }

    void netServiceDidPublish(NetService &service) override;
    /// Fails the task with the code under kErrorCodeKey, or -72000 when there is none.
    void netServiceDidNotPublish(NetService &service, const QVariantMap &errorDict) override;

private:
    TaskCompletionSource<Nothing> m_publishTaskSource;
    std::optional<QString> m_localizedErrorPrefix;
};
