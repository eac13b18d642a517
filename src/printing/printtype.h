#pragma once

#include <QString>

#include <array>
#include <optional>

/// The kind of print a request asks for; the functions below are pure and callable on any thread.
enum class PrintType
{
    /// The image alone.
    standard,
    /// Two copies of the image side by side on one sheet (one per sheet in single-strip mode).
    strip,
    /// Two copies of the image one above the other (one per sheet in single-strip mode).
    landscapeStrip,
};

inline constexpr std::array<PrintType, 3> kAllPrintTypes { PrintType::standard, PrintType::strip,
    PrintType::landscapeStrip };

/// The form in which a kind travels in requests and preference keys: "standard", "strip", "strip_landscape".
QString wireString(PrintType type);

/// The kind whose wire string is exactly `wireString` (case-sensitive, no trimming); nothing for any other
/// text.
std::optional<PrintType> printTypeFromWireString(const QString &wireString);
