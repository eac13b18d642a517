/*
 * Defines the category object that USB logging goes through, with info as its default threshold.
 */
#include "usblog.h"

Q_LOGGING_CATEGORY(lcUsb, "framelight.usb", QtInfoMsg)
