/*
 * Defines the history's log category, with debug lines off by default.
 */
#include "historylog.h"

Q_LOGGING_CATEGORY(lcHistory, "framelight.history", QtInfoMsg)
