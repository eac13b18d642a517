/*
 * Passes each analytics call straight to a LocalReporter, which does the formatting, queueing and
 * writing. The reporter is held by reference and must outlive the service.
 */
#include "reportinganalyticsservice.h"

#include "localreporter.h"

ReportingAnalyticsService::ReportingAnalyticsService()
    : ReportingAnalyticsService(LocalReporter::shared())
{ }

ReportingAnalyticsService::ReportingAnalyticsService(LocalReporter &reporter)
    : m_reporter(reporter)
{ }

void ReportingAnalyticsService::logEvent(const QString &name, const QVariantMap &attributes)
{
    m_reporter.logCustomEvent(name, attributes);
}

void ReportingAnalyticsService::recordNonFatalError(const Error &error)
{
    m_reporter.recordNonFatalError(error);
}
