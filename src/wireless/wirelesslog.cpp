/*
 * Defines the category that the library's logging statements share.
 */
#include "wirelesslog.h"

Q_LOGGING_CATEGORY(lcWireless, "framelight.wireless", QtInfoMsg)
