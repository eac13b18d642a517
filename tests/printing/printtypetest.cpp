/*
 * Checks that each print type turns into its wire string and back unchanged, and that parsing
 * takes exact spellings only.
 */
#include "printtype.h"
#include "qtprinters.h"

#include <gtest/gtest.h>

TEST(PrintType, WireStringsRoundTripAndParseExactly)
{
    for (PrintType type : kAllPrintTypes) {
        SCOPED_TRACE(wireString(type).toStdString());
        EXPECT_EQ(printTypeFromWireString(wireString(type)), type);
    }
    EXPECT_EQ(wireString(PrintType::standard), QStringLiteral("standard"));
    EXPECT_EQ(wireString(PrintType::strip), QStringLiteral("strip"));
    EXPECT_EQ(wireString(PrintType::landscapeStrip), QStringLiteral("strip_landscape"));

    // Other letter case, the enumerator's own spelling, stray spaces and an empty text all give
    // nullopt, never a near match.
    for (const char *text :
        { "Standard", "STRIP", "landscapeStrip", "", " strip", "strip ", "strip_Landscape" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(printTypeFromWireString(QString::fromLatin1(text)), std::nullopt);
    }
}
