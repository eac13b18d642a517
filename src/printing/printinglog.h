#pragma once

#include <QLoggingCategory>

/// The log of the printing library: "framelight.printing". Info, warnings and errors show by
/// default; debug lines only when switched on, e.g. QT_LOGGING_RULES="framelight.printing.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcPrinting)
