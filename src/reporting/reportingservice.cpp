/*
 * Takes over the analytics service and ends the process on null, so the accessor can dereference
 * unchecked.
 */
#include "reportingservice.h"

ReportingService::ReportingService(std::unique_ptr<AnalyticsService> analyticsService)
    : m_analyticsService(std::move(analyticsService))
{
    if (!m_analyticsService) {
        qFatal("ReportingService needs an analytics service");
    }
}
