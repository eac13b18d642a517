/*
 * Checks the errors made by PrintServerError's factory functions: domain, code, the description
 * built from a fixed text and an optional detail, and recognition by is().
 */
#include "printservererror.h"

#include <gtest/gtest.h>

namespace {

TEST(PrintServerErrorTest, DescriptionIsTheBaseTextAndTheDetail)
{
    struct Row
    {
        Error error;
        PrintServerError::Code code;
        QString description;
    };
    // A detail that is passed is joined on behind a space even when empty, so the last description
    // ends in a space, while leaving the argument out adds nothing.
    const Row rows[] = {
        { PrintServerError::invalidRequest(), PrintServerError::Code::invalidRequest,
            QStringLiteral("The request was invalid.") },
        { PrintServerError::invalidRequest(QStringLiteral("The image data is invalid.")),
            PrintServerError::Code::invalidRequest,
            QStringLiteral("The request was invalid. The image data is invalid.") },
        { PrintServerError::internalError(), PrintServerError::Code::internalError,
            QStringLiteral("An internal print server error occurred.") },
        { PrintServerError::internalError(QString()), PrintServerError::Code::internalError,
            QStringLiteral("An internal print server error occurred. ") },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.description.toStdString());
        EXPECT_EQ(row.error.domain(), QStringLiteral("PrintServerError"));
        // Error holds the code as a plain integer, hence the cast; is() takes the enum value
        // itself.
        EXPECT_EQ(row.error.code(), qint64(row.code));
        EXPECT_EQ(row.error.localizedDescription(), row.description);
        EXPECT_TRUE(PrintServerError::is(row.error, row.code));
    }
}

} // namespace
