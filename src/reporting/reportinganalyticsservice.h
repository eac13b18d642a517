#pragma once

#include "analyticsservice.h"

class LocalReporter;

/// Forwards usage events and non-fatal errors, unchanged, to the reporter (by default the process's shared
/// one). Stateless apart from the reporter it names; main thread.
class ReportingAnalyticsService : public AnalyticsService
{
public:
    ReportingAnalyticsService();
    explicit ReportingAnalyticsService(LocalReporter &reporter);

    void logEvent(const QString &name, const QVariantMap &attributes) override;
    void recordNonFatalError(const Error &error) override;

private:
    LocalReporter &m_reporter;
};
