/*
 * Holds the one definition behind the logging category the header declares.
 */
#include "healthlog.h"

Q_LOGGING_CATEGORY(lcHealth, "framelight.health", QtInfoMsg)
