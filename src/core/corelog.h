#pragma once

#include <QLoggingCategory>

/// The log of the core library: "framelight.core". Info, warnings and errors show by
/// default; debug lines only when switched on, e.g. QT_LOGGING_RULES="framelight.core.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcCore)
