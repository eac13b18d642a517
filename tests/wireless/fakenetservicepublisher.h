/*
 * Stands in for the network by handing out registrations that merely count publish() and stop(),
 * while succeed() and fail() pass an outcome straight to the delegate on the calling thread. The
 * publisher and its registrations share one vector that belongs to the test and must outlive them.
 */
#pragma once

// A DNS-SD publisher for tests: nothing reaches the network; the test drives each registration's outcome.
// Use it for a DiscoveryService outside scripts/testenv:
//     std::vector<FakeNetService *> live;
//     DiscoveryService service(type, port, prefix, std::make_unique<FakePublisher>(live));
//     ... service.publish(); live[0]->succeed();

#include "netservice.h"
#include "netservicedelegate.h"
#include "netservicepublisher.h"

#include <algorithm>
#include <memory>
#include <vector>

/// A registration the test drives by hand.
class FakeNetService : public NetService
{
public:
    FakeNetService(
        std::vector<FakeNetService *> &live, QString domain, QString type, QString name, quint16 port)
        : m_live(live)
        , m_domain(std::move(domain))
        , m_type(std::move(type))
        , m_name(std::move(name))
        , m_port(port)
    {
        m_live.push_back(this);
    }
    // Relies on the entry still being there: erasing at end() is undefined, so tests must not
    // remove entries from the vector themselves.
    ~FakeNetService() override { m_live.erase(std::find(m_live.begin(), m_live.end(), this)); }

    QString domain() const override { return m_domain; }
    QString type() const override { return m_type; }
    QString name() const override { return m_name; }
    quint16 port() const override { return m_port; }
    void setDelegate(NetServiceDelegate *delegate) override { m_delegate = delegate; }
    NetServiceDelegate *delegate() const override { return m_delegate; }
    void publish() override { ++publishCalls; }
    void stop() override { ++stopCalls; }

    // Without a delegate this does nothing. It keeps no state, so a test may report an outcome
    // repeatedly or after a contrary one.
    void succeed()
    {
        if (m_delegate) {
            m_delegate->netServiceDidPublish(*this);
        }
    }
    void fail(const QVariantMap &errorDict)
    {
        if (m_delegate) {
            m_delegate->netServiceDidNotPublish(*this, errorDict);
        }
    }

    // Public so that tests can read how often the service called publish() and stop(); neither
    // call triggers an outcome.
    int publishCalls = 0;
    int stopCalls = 0;

private:
    std::vector<FakeNetService *> &m_live;
    QString m_domain;
    QString m_type;
    QString m_name;
    quint16 m_port;
    // Not owned; null until setDelegate() is called.
    NetServiceDelegate *m_delegate = nullptr;
};

class FakePublisher : public NetServicePublisher
{
public:
    explicit FakePublisher(std::vector<FakeNetService *> &live)
        : m_live(live)
    { }
    std::unique_ptr<NetService> makeService(
        const QString &domain, const QString &type, const QString &name, quint16 port) override
    {
        return std::make_unique<FakeNetService>(m_live, domain, type, name, port);
    }

private:
    std::vector<FakeNetService *> &m_live;
};
