/*
 * Keeps at most one registration, as a service and its delegate that are created and dropped
 * together. The caller follows the outcome through the delegate's task, while a failure handler on
 * the main thread drops the pair.
 */
#include "discoveryservice.h"

#include <QtGlobal>

DiscoveryService::DiscoveryService(QString serviceName, quint16 port,
    std::optional<QString> localizedErrorPrefix, std::unique_ptr<NetServicePublisher> publisher)
    : m_serviceName(std::move(serviceName))
    , m_port(port)
    , m_localizedErrorPrefix(std::move(localizedErrorPrefix))
    , m_publisher(std::move(publisher))
    , m_self(std::make_shared<DiscoveryService *>(this))
{
    if (!m_publisher) {
        qFatal("DiscoveryService needs a publisher");
    }
}

DiscoveryService::~DiscoveryService()
{
    unpublish();
}

VoidTask DiscoveryService::publish()
{
    // A repeated call joins the current registration, whether its task is pending or already
    // completed.
    if (m_netService && m_delegate) {
        return m_delegate->task();
    }

    auto delegate = std::make_shared<DiscoveryDelegate>(m_localizedErrorPrefix);
    std::unique_ptr<NetService> service
        = m_publisher->makeService(QString::fromLatin1(kDomain), m_serviceName, m_displayName, m_port);
    service->setDelegate(delegate.get());
    service->publish();
    m_netService = std::move(service);
    m_delegate = delegate;

    const VoidTask task = delegate->task();
    // Both captures are weak. A strong one would keep the delegate alive inside its own pending
    // task, and dropping it in unpublish() would no longer cancel that task.
    task.onFailure(Executor::mainThread(),
        [weakSelf = std::weak_ptr<DiscoveryService *>(m_self), weakDelegate = std::weak_ptr(delegate)](
            const Error &) {
            const auto self = weakSelf.lock();
            if (!self) {
                return;
            }
            DiscoveryService *service = *self;
            const auto failed = weakDelegate.lock();
            // After a rename the current delegate is another one, whose registration stays.
            if (failed && service->m_delegate == failed) {
                service->unpublish();
            }
        });
    return task;
}

std::optional<VoidTask> DiscoveryService::rename(const QString &name)
{
    // Stored before publishing, because publish() takes the name from this field.
    m_displayName = name;
    if (!m_netService) {
        return std::nullopt;
    }
    unpublish();
    return publish();
}

void DiscoveryService::unpublish()
{
    if (m_netService) {
        // The service holds a raw pointer to the delegate, so it is cleared before stop() and
        // before the delegate is released below.
        m_netService->setDelegate(nullptr);
        m_netService->stop();
    }
    m_netService.reset();
    // The delegate cancels its task if it is still pending.
    m_delegate.reset();
}
