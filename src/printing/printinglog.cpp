/*
 * Defines the printing library's log category, silent below info by default.
 */
#include "printinglog.h"

Q_LOGGING_CATEGORY(lcPrinting, "framelight.printing", QtInfoMsg)
