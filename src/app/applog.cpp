/*
 * Defines the header's logging category once, so users link to one definition.
 */
#include "applog.h"

Q_LOGGING_CATEGORY(lcApp, "framelight.app")
