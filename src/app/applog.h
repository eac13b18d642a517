#pragma once

#include <QLoggingCategory>

/// The assembly's, the coordinator's and the headless relay's messages: "framelight.app".
Q_DECLARE_LOGGING_CATEGORY(lcApp)
