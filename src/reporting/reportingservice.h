#pragma once

#include "analyticsservice.h"

#include <memory>

/// The holder the dependency container keeps: one analytics service, owned, set at construction.
/// Lives from launch to exit; reached on the main thread.
class ReportingService
{
public:
    explicit ReportingService(std::unique_ptr<AnalyticsService> analyticsService);

    AnalyticsService &analyticsService() const { return *m_analyticsService; }

private:
    std::unique_ptr<AnalyticsService> m_analyticsService;
};
