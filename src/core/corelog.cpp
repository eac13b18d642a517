/*
 * Defines the category once; QtInfoMsg keeps debug lines off by default.
 */
#include "corelog.h"

Q_LOGGING_CATEGORY(lcCore, "framelight.core", QtInfoMsg)
