#pragma once

#include "error.h"

#include <QString>
#include <QVariantMap>

/// Takes usage events and non-fatal errors to the usage and crash reporter. Fire and forget: neither call
/// fails towards the caller, retries or reports back. Called on the main thread.
class AnalyticsService
{
public:
    virtual ~AnalyticsService() = default;

    /// A custom usage event; the system passes texts as attribute values.
    virtual void logEvent(const QString &name, const QVariantMap &attributes) = 0;
    /// An error the operator was shown or the system survived; domain, code and description travel with it.
    virtual void recordNonFatalError(const Error &error) = 0;
};
