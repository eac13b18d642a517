/*
 * Defines the category under which the reporting code logs its warnings.
 */
#include "reportinglog.h"

Q_LOGGING_CATEGORY(lcReporting, "framelight.reporting", QtInfoMsg)
