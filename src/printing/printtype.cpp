/*
 * Turns print kinds into their wire text and back, the reverse by comparing with the forward
 * mapping so that both agree.
 */
#include "printtype.h"

QString wireString(PrintType type)
{
    switch (type) {
    case PrintType::standard:
        return QStringLiteral("standard");
    case PrintType::strip:
        return QStringLiteral("strip");
    case PrintType::landscapeStrip:
        return QStringLiteral("strip_landscape");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<PrintType> printTypeFromWireString(const QString &text)
{
    // A kind missing from kAllPrintTypes would never be recognised here.
    for (PrintType type : kAllPrintTypes) {
        if (text == wireString(type)) {
            return type;
        }
    }
    return std::nullopt;
}
