/*
 * Tests the multipart reader on its own, without a network. One test feeds whole bodies to the
 * reader in pieces of many sizes and compares the form values and the reader's final state with a
 * single expected result. The other checks which boundary, if there is one, is taken from a
 * Content-Type header. Both are tables of rows, so a new case is normally just a new row.
 */
#include "multipartreader.h"
#include "printform.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// What one read leaves behind. An absent value means the form has no such field, while an empty
// one means the part came with no content. `complete` and `wellFormed` are separate because a body
// that merely stops early is incomplete but not malformed.
struct Fields
{
    std::optional<QString> printType;
    std::optional<QString> image;
    std::optional<QString> userID;
    bool complete = false;
    bool wellFormed = true;

    friend bool operator==(const Fields &, const Fields &) = default;
};

// Lets GoogleTest print readable values when a comparison fails. Absent fields show as (absent),
// which keeps them apart from an empty "".
std::ostream &operator<<(std::ostream &out, const Fields &fields)
{
    const auto text = [](const std::optional<QString> &value) {
        return value ? "\"" + value->toStdString() + "\"" : std::string("(absent)");
    };
    return out << "print_type " << text(fields.printType) << ", image " << text(fields.image) << ", user_id "
               << text(fields.userID) << (fields.complete ? ", complete" : "")
               << (fields.wellFormed ? "" : ", malformed");
}

/// Reads `body` in pieces of `pieceSize` bytes (all at once for 0).
Fields read(const QByteArray &boundary, QByteArrayView body, qsizetype pieceSize)
{
    PrintForm form;
    MultipartReader reader(boundary, form);
    Fields fields;
    const qsizetype step = pieceSize > 0 ? pieceSize : std::max<qsizetype>(1, body.size());
    // Stops at the first piece the reader rejects, so the values collected below are those stored
    // up to that point.
    for (qsizetype at = 0; at < body.size() && fields.wellFormed; at += step) {
        // The last piece may be shorter: 45 bytes in pieces of 20 are read as 20, 20 and 5.
        fields.wellFormed = reader.read(body.sliced(at, std::min(step, body.size() - at)));
    }
    fields.complete = reader.isComplete();
    fields.printType = form.formValue("print_type");
    fields.image = form.formValue("image");
    fields.userID = form.formValue("user_id");
    return fields;
}

TEST(MultipartReaderTest, ReadsTheSameFormInPiecesOfAnySize)
{
    struct Row
    {
        const char *name;
        QByteArray body;
        Fields expected;
    };
    // The line break before a delimiter belongs to the delimiter, so "strip\r\n--b0undary" yields
    // "strip". In the row with X after the delimiter, "standard" is still expected because its
    // part had ended before the X made the body malformed. The header row exceeds the limit by the
    // 8 bytes of "X-Long: ", as its value alone has kMaxPartHeaderSize bytes.
    const Row rows[] = {
        { "plain",
            "--b0undary\r\nContent-Disposition: form-data; name=\"print_type\"\r\n\r\nstrip\r\n"
            "--b0undary\r\nContent-Disposition: form-data; name=\"image\"\r\n\r\nQUJD\r\n--b0undary--\r\n",
            { "strip", "QUJD", std::nullopt, true, true } },
        { "preamble, epilogue, header case and a part without headers",
            "ignored preamble\r\n--b0undary\r\ncontent-disposition: Form-Data; NAME=\"user_id\"\r\n"
            "Content-Type: text/plain\r\n\r\nu1\r\n--b0undary\r\n\r\nnameless\r\n--b0undary--\r\nepilogue "
            "--b0undary",
            { std::nullopt, std::nullopt, "u1", true, true } },
        { "what nearly is a delimiter stays in the body",
            "--b0undary\r\nContent-Disposition: form-data; "
            "name=\"image\"\r\n\r\n\r\n--b0und\r\r\n-\r\n--b0undar"
            "\r\n--b0undary--\r\n",
            { std::nullopt, "\r\n--b0und\r\r\n-\r\n--b0undar", std::nullopt, true, true } },
        { "an empty body and a filename",
            "--b0undary\r\nContent-Disposition: form-data; name=\"image\"; filename=\"a.jpg\"\r\n\r\n\r\n"
            "--b0undary--",
            { std::nullopt, "", std::nullopt, true, true } },
        { "no closing boundary",
            "--b0undary\r\nContent-Disposition: form-data; name=\"print_type\"\r\n\r\nstandard\r\n",
            { "standard", std::nullopt, std::nullopt, false, true } },
        { "something else after a delimiter",
            "--b0undary\r\nContent-Disposition: form-data; "
            "name=\"print_type\"\r\n\r\nstandard\r\n--b0undaryX\r\n",
            { "standard", std::nullopt, std::nullopt, false, false } },
        { "a part's headers beyond the limit",
            "--b0undary\r\nX-Long: " + QByteArray(MultipartReader::kMaxPartHeaderSize, 'h')
                + "\r\n\r\nbody\r\n--b0undary--",
            { std::nullopt, std::nullopt, std::nullopt, false, false } },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Every piece size up to past a delimiter's length splits each delimiter at every place.
        for (qsizetype pieceSize = 0; pieceSize <= 20; ++pieceSize) {
            SCOPED_TRACE(pieceSize);
            // The expected result doesn't depend on the piece size, so a failure at some sizes
            // only points to state lost between two reads.
            EXPECT_EQ(read("b0undary", row.body, pieceSize), row.expected);
        }
    }
}

TEST(MultipartReaderTest, TakesTheBoundaryOnlyFromAFormsContentType)
{
    struct Row
    {
        const char *contentType;
        std::optional<QByteArray> boundary;
    };
    // Type and parameter names match in any case, and a quoted boundary loses its quotes but keeps
    // a semicolon inside them. An empty boundary counts as none, and "form-datax" shows that
    // matching a prefix of the type is not enough.
    const Row rows[] = {
        { "multipart/form-data; boundary=Boundary-7MA4YWxkTrZu0gW", "Boundary-7MA4YWxkTrZu0gW" },
        { "Multipart/Form-Data;boundary=\"quoted; b\"", "quoted; b" },
        { "multipart/form-data; charset=utf-8; BOUNDARY=b; x=y", "b" },
        { "multipart/form-data", std::nullopt },
        { "multipart/form-data; boundary=", std::nullopt },
        { "multipart/form-datax; boundary=b", std::nullopt },
        { "multipart/mixed; boundary=b", std::nullopt },
        { "application/json", std::nullopt },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.contentType);
        EXPECT_EQ(MultipartReader::boundary(row.contentType), row.boundary);
    }
}

} // namespace
