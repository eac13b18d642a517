#pragma once

#include <QString>

class NetServiceDelegate;

/// One DNS-SD service registration (instance name, type, domain, port; no TXT record), as a network service
/// object offers it. publish() leads to exactly one later call of its delegate, never during publish()
/// itself. A name taken by someone else is replaced by an alternative name (name() follows it); only when no
/// alternative can be registered does the publication fail, with the collision code. Destroying the object
/// withdraws the registration. Main thread only.
class NetService
{
public:
    virtual ~NetService() = default;

    virtual QString domain() const = 0;
    virtual QString type() const = 0;
    /// The instance name: the one asked for, or the alternative registered after a name conflict.
    virtual QString name() const = 0;
    virtual quint16 port() const = 0;

    /// Callbacks go to `delegate` from now on; none after it is cleared (nullptr). Not owned.
    virtual void setDelegate(NetServiceDelegate *delegate) = 0;
    virtual NetServiceDelegate *delegate() const = 0;
    /// Starts the registration.
    virtual void publish() = 0;
    /// Withdraws the registration; no callbacks follow.
    virtual void stop() = 0;
};
