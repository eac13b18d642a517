#pragma once

// Private to the Avahi publisher.

#include "avahiqtpoll_p.h"
#include "netservice.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class AvahiNetService;

/// The one connection to the Avahi daemon that all services of a publisher share. Made when first needed and
/// made again whenever the daemon went away, so that services come back with the daemon. Main thread only.
class AvahiConnection : public QObject
{
public:
    AvahiConnection();
    ~AvahiConnection() override;

    /// The client, created if there is none yet; nullptr when even that failed (see lastError()).
    AvahiClient *client();
    /// The client, made afresh when the current one is still waiting for a daemon: the daemon may have come
    /// back a moment ago, before the client heard of it.
    AvahiClient *freshClient();
    int lastError() const { return m_lastError; }

    void attach(AvahiNetService *service);
    void detach(AvahiNetService *service);

private:
    static void clientCallback(AvahiClient *client, AvahiClientState state, void *userdata);
    void clientStateChanged(AvahiClient *client, AvahiClientState state);
    void reconnect();

    AvahiQtPoll m_poll;
    AvahiClient *m_client = nullptr;
    int m_lastError = 0;
    bool m_reconnectQueued = false;
    bool m_reconnectFailing = false;
    std::vector<AvahiNetService *> m_services;
};

/// One registration in an Avahi entry group. Main thread only.
class AvahiNetService : public QObject, public NetService
{
public:
    /// Most alternative names tried after conflicts before the publication fails with -72001.
    static constexpr int kMaxAlternatives = 64;

    AvahiNetService(std::shared_ptr<AvahiConnection> connection, QString domain, QString type, QString name,
        quint16 port);
    ~AvahiNetService() override;

    QString domain() const override { return m_domain; }
    QString type() const override { return m_type; }
    QString name() const override { return m_name; }
    quint16 port() const override { return m_port; }
    void setDelegate(NetServiceDelegate *delegate) override { m_delegate = delegate; }
    NetServiceDelegate *delegate() const override { return m_delegate; }
    void publish() override;
    void stop() override;

    // From the connection.
    void clientRunning(AvahiClient *client);
    void clientBusy();
    void clientLost(int avahiError);
    void daemonAbsent();

private:
    enum class State
    {
        idle,
        publishing,
        published,
        failed,
        stopped
    };

    static void groupCallback(AvahiEntryGroup *group, AvahiEntryGroupState state, void *userdata);
    void groupStateChanged(AvahiEntryGroup *group, AvahiEntryGroupState state);
    void registerWith(AvahiClient *client);
    bool takeAlternativeName();
    void freeGroup();
    /// Ends the attempt: logs `reason`, tells the delegate once, later, and withdraws what is registered.
    void fail(int discoveryCode, const QString &reason);
    /// Logs that a published service lost its daemon, once until it is published again.
    void wentOffNetwork(const QString &reason);
    void reportPublished();

    std::shared_ptr<AvahiConnection> m_connection;
    QString m_domain;
    QString m_type;
    QString m_name;
    quint16 m_port = 0;
    NetServiceDelegate *m_delegate = nullptr;
    AvahiEntryGroup *m_group = nullptr;
    // A group that failed, freed once Avahi's callback has returned.
    AvahiEntryGroup *m_failedGroup = nullptr;
    State m_state = State::idle;
    bool m_reported = false;
    bool m_offNetwork = false;
    int m_alternatives = 0;
};
