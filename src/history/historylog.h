#pragma once

#include <QLoggingCategory>

/// The log of the print history: "framelight.history" (a damaged file set aside, failed writes, photos that
/// could not be kept or removed, the scheduler refusing a cancel). Debug lines only when switched on, e.g.
/// QT_LOGGING_RULES="framelight.history.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcHistory)
