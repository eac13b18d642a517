#pragma once

#include "netservice.h"

#include <memory>

/// Makes network service objects for one DNS-SD responder (Avahi on Linux). Main thread only; outlives
/// nothing it made (the objects keep what they need).
class NetServicePublisher
{
public:
    virtual ~NetServicePublisher() = default;
    /// An unpublished service object; an empty name stands for the host's own name.
    virtual std::unique_ptr<NetService> makeService(
        const QString &domain, const QString &type, const QString &name, quint16 port)
        = 0;
};
