#include "avahinetservicepublisher.h"

#include "avahinetservicepublisher_p.h"
#include "discoveryserviceerror.h"
#include "netservicedelegate.h"
#include "wirelesslog.h"

#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// While published services wait for a daemon that cannot even be asked for (no system bus), try this often.
constexpr int kReconnectRetryMilliseconds = 2000;

QString avahiReason(int avahiError)
{
    return QString::fromUtf8(avahi_strerror(avahiError));
}

} // namespace

int AvahiNetServicePublisher::discoveryErrorCode(int avahiError)
{
    switch (avahiError) {
    case AVAHI_ERR_COLLISION:
        return DiscoveryServiceError::kCollision;
    // The daemon is not running, went away, or the system bus that leads to it cannot be reached: the nearest
    // the documented messages come is "The Bonjour service could not be found on the network."
    case AVAHI_ERR_NO_DAEMON:
    case AVAHI_ERR_DISCONNECTED:
    case AVAHI_ERR_DBUS_ERROR:
    case AVAHI_ERR_NO_NETWORK:
        return DiscoveryServiceError::kNotFound;
    case AVAHI_ERR_INVALID_HOST_NAME:
    case AVAHI_ERR_INVALID_DOMAIN_NAME:
    case AVAHI_ERR_INVALID_SERVICE_NAME:
    case AVAHI_ERR_INVALID_SERVICE_TYPE:
    case AVAHI_ERR_INVALID_SERVICE_SUBTYPE:
    case AVAHI_ERR_INVALID_PORT:
    case AVAHI_ERR_INVALID_RECORD:
    case AVAHI_ERR_INVALID_INTERFACE:
    case AVAHI_ERR_INVALID_PROTOCOL:
    case AVAHI_ERR_INVALID_FLAGS:
    case AVAHI_ERR_INVALID_ARGUMENT:
        return DiscoveryServiceError::kInvalid;
    case AVAHI_ERR_TIMEOUT:
        return DiscoveryServiceError::kTimeout;
    default:
        return DiscoveryServiceError::kUnknown;
    }
}

AvahiNetServicePublisher::AvahiNetServicePublisher()
    : m_connection(std::make_shared<AvahiConnection>())
{ }

AvahiNetServicePublisher::~AvahiNetServicePublisher() = default;

std::unique_ptr<NetService> AvahiNetServicePublisher::makeService(
    const QString &domain, const QString &type, const QString &name, quint16 port)
{
    return std::make_unique<AvahiNetService>(m_connection, domain, type, name, port);
}

// ---- AvahiConnection
// ---------------------------------------------------------------------------------------

AvahiConnection::AvahiConnection() = default;

AvahiConnection::~AvahiConnection()
{
    // Frees the entry groups too; the services that used them are gone (they hold this connection).
    if (m_client) {
        avahi_client_free(m_client);
    }
}

AvahiClient *AvahiConnection::client()
{
    if (!m_client) {
        int error = 0;
        // NO_FAIL: without a daemon the client waits for one (CONNECTING) instead of failing, and follows the
        // daemon when it comes back.
        m_client = avahi_client_new(m_poll.poll(), AVAHI_CLIENT_NO_FAIL, clientCallback, this, &error);
        m_lastError = m_client ? 0 : error;
    }
    return m_client;
}

AvahiClient *AvahiConnection::freshClient()
{
    if (m_client && avahi_client_get_state(m_client) == AVAHI_CLIENT_CONNECTING) {
        // Services waiting for the daemon have no group with this client; the new one tells them when it
        // runs.
        avahi_client_free(m_client);
        m_client = nullptr;
    }
    return client();
}

void AvahiConnection::attach(AvahiNetService *service)
{
    if (std::find(m_services.begin(), m_services.end(), service) == m_services.end()) {
        m_services.push_back(service);
    }
}

void AvahiConnection::detach(AvahiNetService *service)
{
    m_services.erase(std::remove(m_services.begin(), m_services.end(), service), m_services.end());
}

void AvahiConnection::clientCallback(AvahiClient *client, AvahiClientState state, void *userdata)
{
    // Also called from inside avahi_client_new, before m_client is set: use `client`.
    static_cast<AvahiConnection *>(userdata)->clientStateChanged(client, state);
}

void AvahiConnection::clientStateChanged(AvahiClient *client, AvahiClientState state)
{
    // A service may detach itself while it is told.
    const std::vector<AvahiNetService *> services = m_services;
    const auto stillAttached = [this](AvahiNetService *service) {
        return std::find(m_services.begin(), m_services.end(), service) != m_services.end();
    };
    const int error = state == AVAHI_CLIENT_FAILURE ? avahi_client_errno(client) : 0;
    for (AvahiNetService *service : services) {
        if (!stillAttached(service)) {
            continue;
        }
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            service->clientRunning(client);
            break;
        case AVAHI_CLIENT_S_REGISTERING:
        case AVAHI_CLIENT_S_COLLISION:
            service->clientBusy();
            break;
        case AVAHI_CLIENT_CONNECTING:
            service->daemonAbsent();
            break;
        case AVAHI_CLIENT_FAILURE:
            service->clientLost(error);
            break;
        }
    }
    if (state == AVAHI_CLIENT_FAILURE && !m_reconnectQueued) {
        // The client may not be freed inside its own callback.
        m_reconnectQueued = true;
        QTimer::singleShot(0, this, [this] { reconnect(); });
    }
}

void AvahiConnection::reconnect()
{
    m_reconnectQueued = false;
    if (m_client) {
        avahi_client_free(m_client);
        m_client = nullptr;
    }
    // A new client waits for the daemon and tells the services once it runs again. Without services there is
    // nothing to wait for; the next publication connects.
    if (m_services.empty()) {
        return;
    }
    if (!client()) {
        // Retried every few seconds: said once, not every time.
        if (!m_reconnectFailing) {
            qCWarning(lcWireless).noquote()
                << QStringLiteral("Cannot reach avahi-daemon: %1; trying again every %2 s")
                       .arg(avahiReason(m_lastError))
                       .arg(kReconnectRetryMilliseconds / 1000);
        }
        m_reconnectFailing = true;
        if (!m_reconnectQueued) {
            m_reconnectQueued = true;
            QTimer::singleShot(kReconnectRetryMilliseconds, this, [this] { reconnect(); });
        }
    } else {
        m_reconnectFailing = false;
    }
}

// ---- AvahiNetService
// ---------------------------------------------------------------------------------------

AvahiNetService::AvahiNetService(
    std::shared_ptr<AvahiConnection> connection, QString domain, QString type, QString name, quint16 port)
    : m_connection(std::move(connection))
    , m_domain(std::move(domain))
    , m_type(std::move(type))
    , m_name(std::move(name))
    , m_port(port)
{ }

AvahiNetService::~AvahiNetService()
{
    stop();
}

void AvahiNetService::publish()
{
    if (m_state != State::idle) {
        return;
    }
    m_state = State::publishing;
    m_connection->attach(this);
    AvahiClient *client = m_connection->freshClient();
    // Creating the client may already have told this service how things stand.
    if (m_state != State::publishing || m_group) {
        return;
    }
    if (!client) {
        fail(AvahiNetServicePublisher::discoveryErrorCode(m_connection->lastError()),
            QStringLiteral("no Avahi client: %1").arg(avahiReason(m_connection->lastError())));
        return;
    }
    switch (avahi_client_get_state(client)) {
    case AVAHI_CLIENT_S_RUNNING:
        registerWith(client);
        break;
    case AVAHI_CLIENT_CONNECTING:
        daemonAbsent();
        break;
    case AVAHI_CLIENT_FAILURE:
        fail(AvahiNetServicePublisher::discoveryErrorCode(avahi_client_errno(client)),
            avahiReason(avahi_client_errno(client)));
        break;
    case AVAHI_CLIENT_S_REGISTERING:
    case AVAHI_CLIENT_S_COLLISION:
        // The daemon is still claiming the host name; the registration follows once it runs.
        break;
    }
}

void AvahiNetService::stop()
{
    m_state = State::stopped;
    m_delegate = nullptr;
    freeGroup();
    m_connection->detach(this);
}

void AvahiNetService::clientRunning(AvahiClient *client)
{
    if ((m_state == State::publishing || m_state == State::published)
        && (!m_group || avahi_entry_group_is_empty(m_group))) {
        registerWith(client);
    }
}

void AvahiNetService::clientBusy()
{
    // Registrations are redone once the daemon runs again.
    if (m_group) {
        avahi_entry_group_reset(m_group);
    }
}

void AvahiNetService::clientLost(int avahiError)
{
    // The groups belonged to the lost client, which frees them.
    m_group = nullptr;
    m_failedGroup = nullptr;
    if (m_state == State::publishing) {
        fail(AvahiNetServicePublisher::discoveryErrorCode(avahiError),
            QStringLiteral("lost avahi-daemon: %1").arg(avahiReason(avahiError)));
    } else if (m_state == State::published) {
        // A published service stays attached and is registered again when the daemon is back.
        wentOffNetwork(QStringLiteral("lost avahi-daemon: %1").arg(avahiReason(avahiError)));
    }
}

void AvahiNetService::daemonAbsent()
{
    if (m_state == State::publishing) {
        fail(DiscoveryServiceError::kNotFound, QStringLiteral("avahi-daemon is not running"));
    } else if (m_state == State::published) {
        wentOffNetwork(QStringLiteral("avahi-daemon is not running"));
    }
}

void AvahiNetService::wentOffNetwork(const QString &reason)
{
    // Said once per outage: the connection may pass through several states before the daemon is back.
    if (m_offNetwork) {
        return;
    }
    m_offNetwork = true;
    qCWarning(lcWireless).noquote()
        << QStringLiteral("DNS-SD service \"%1\" (%2) is off the network: %3; it is published again when the "
                          "daemon is back")
               .arg(m_name, m_type, reason);
}

void AvahiNetService::groupCallback(AvahiEntryGroup *group, AvahiEntryGroupState state, void *userdata)
{
    static_cast<AvahiNetService *>(userdata)->groupStateChanged(group, state);
}

void AvahiNetService::groupStateChanged(AvahiEntryGroup *group, AvahiEntryGroupState state)
{
    if (m_state != State::publishing && m_state != State::published) {
        return;
    }
    switch (state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
        m_state = State::published;
        if (std::exchange(m_offNetwork, false)) {
            qCInfo(lcWireless).noquote()
                << QStringLiteral("DNS-SD service \"%1\" (%2) is published again").arg(m_name, m_type);
        }
        reportPublished();
        break;
    case AVAHI_ENTRY_GROUP_COLLISION:
        // Someone else on the network holds the name: take Avahi's alternative, as the platform's automatic
        // renaming would.
        if (takeAlternativeName()) {
            avahi_entry_group_reset(group);
            registerWith(avahi_entry_group_get_client(group));
        } else {
            fail(DiscoveryServiceError::kCollision,
                QStringLiteral("the name is taken on the network and no alternative is left"));
        }
        break;
    case AVAHI_ENTRY_GROUP_FAILURE: {
        const int error = avahi_client_errno(avahi_entry_group_get_client(group));
        fail(AvahiNetServicePublisher::discoveryErrorCode(error), avahiReason(error));
        break;
    }
    case AVAHI_ENTRY_GROUP_UNCOMMITED:
    case AVAHI_ENTRY_GROUP_REGISTERING:
        break;
    }
}

void AvahiNetService::registerWith(AvahiClient *client)
{
    if (m_name.isEmpty()) {
        // An empty name stands for the computer's own name.
        m_name = QString::fromUtf8(avahi_client_get_host_name(client));
    }
    if (!m_group) {
        m_group = avahi_entry_group_new(client, groupCallback, this);
        if (!m_group) {
            fail(AvahiNetServicePublisher::discoveryErrorCode(avahi_client_errno(client)),
                QStringLiteral("no entry group: %1").arg(avahiReason(avahi_client_errno(client))));
            return;
        }
    }
    const QByteArray type = m_type.toUtf8();
    const bool localDomain
        = m_domain.isEmpty() || m_domain == QLatin1String("local.") || m_domain == QLatin1String("local");
    const QByteArray domain = m_domain.toUtf8();
    for (;;) {
        const QByteArray name = m_name.toUtf8();
        // No TXT record: the list is empty.
        const int result = avahi_entry_group_add_service_strlst(m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
            AvahiPublishFlags(0), name.constData(), type.constData(),
            localDomain ? nullptr : domain.constData(), nullptr, m_port, nullptr);
        if (result == AVAHI_ERR_COLLISION) {
            // Another publisher on this host holds the name.
            if (!takeAlternativeName()) {
                fail(DiscoveryServiceError::kCollision,
                    QStringLiteral("the name is taken on this host and no alternative is left"));
                return;
            }
            continue;
        }
        if (result < 0) {
            fail(AvahiNetServicePublisher::discoveryErrorCode(result), avahiReason(result));
            return;
        }
        break;
    }
    const int result = avahi_entry_group_commit(m_group);
    if (result < 0) {
        fail(AvahiNetServicePublisher::discoveryErrorCode(result), avahiReason(result));
    }
}

bool AvahiNetService::takeAlternativeName()
{
    if (m_alternatives >= kMaxAlternatives) {
        return false;
    }
    ++m_alternatives;
    char *alternative = avahi_alternative_service_name(m_name.toUtf8().constData());
    if (!alternative) {
        return false;
    }
    m_name = QString::fromUtf8(alternative);
    avahi_free(alternative);
    return true;
}

void AvahiNetService::freeGroup()
{
    for (AvahiEntryGroup **group : { &m_group, &m_failedGroup }) {
        if (*group) {
            avahi_entry_group_free(*group);
            *group = nullptr;
        }
    }
}

void AvahiNetService::fail(int discoveryCode, const QString &reason)
{
    if (m_state != State::publishing && m_state != State::published) {
        return;
    }
    // The delegate hears only the first outcome and a mapped code; the log has every failure and its reason.
    qCWarning(lcWireless).noquote()
        << QStringLiteral("DNS-SD publication of \"%1\" (%2) failed: %3").arg(m_name, m_type, reason);
    m_state = State::failed;
    m_connection->detach(this);
    const bool report = !m_reported;
    m_reported = true;
    // Avahi may be inside a callback of the group: withdraw it, and tell the delegate, once control is back
    // in the event loop.
    m_failedGroup = std::exchange(m_group, nullptr);
    QTimer::singleShot(0, this, [this, report, discoveryCode] {
        freeGroup();
        if (report && m_delegate) {
            m_delegate->netServiceDidNotPublish(*this,
                QVariantMap { { QString::fromLatin1(NetServiceDelegate::kErrorCodeKey), discoveryCode } });
        }
    });
}

void AvahiNetService::reportPublished()
{
    if (m_reported) {
        return;
    }
    m_reported = true;
    QTimer::singleShot(0, this, [this] {
        if (m_delegate) {
            m_delegate->netServiceDidPublish(*this);
        }
    });
}
