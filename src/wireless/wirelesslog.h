#pragma once

#include <QLoggingCategory>

/// The log of the wireless library: "framelight.wireless". Info, warnings and errors show by
/// default; debug lines only when switched on, e.g. QT_LOGGING_RULES="framelight.wireless.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcWireless)
