#pragma once

#include <QLoggingCategory>

/// The log of the reporting library: "framelight.reporting". Info, warnings and errors show by
/// default; debug lines only when switched on, e.g. QT_LOGGING_RULES="framelight.reporting.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcReporting)
