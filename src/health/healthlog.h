#pragma once

#include <QLoggingCategory>

/// The log of the printer health library: "framelight.health". Info, warnings and errors show by default;
/// debug lines only when switched on, e.g. QT_LOGGING_RULES="framelight.health.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcHealth)
