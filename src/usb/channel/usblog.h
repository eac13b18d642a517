#pragma once

#include <QLoggingCategory>

/// The log of both USB libraries, the channel kit and the protocol: "framelight.usb". Info, warnings and
/// errors show by default; debug lines only when switched on, e.g.
/// QT_LOGGING_RULES="framelight.usb.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcUsb)
