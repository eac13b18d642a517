// Fuzzes the fields of an upload to "/print/image": the parts of a multipart form as the HTTP server hands
// them to PrintForm (a part begins, then its body arrives in chunks), then the PrintRequest made of them.
//
// Input: one byte giving the chunk size (1 + its value), then parts separated by 0x1E; each part is its name,
// a line feed, and its body (a part without a line feed is a name with an empty body).
#include "fuzzcheck.h"
#include "imagedecoder.h"
#include "printform.h"

#include <QByteArrayView>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

namespace {

/// What "number_of_copies" must give, written independently of PrintForm: digits after at most one "+",
/// or "-" followed only by zeros; anything else, or a value beyond 64 bits, gives 1.
quint64 expectedCopies(const std::optional<QString> &text)
{
    if (!text) {
        return 1;
    }
    static const QRegularExpression positive(QStringLiteral("\\A\\+?([0-9]+)\\z"));
    static const QRegularExpression negativeZero(QStringLiteral("\\A-0+\\z"));
    if (negativeZero.match(*text).hasMatch()) {
        return 0;
    }
    const QRegularExpressionMatch match = positive.match(*text);
    if (!match.hasMatch()) {
        return 1;
    }
    bool ok = false;
    const quint64 value = match.captured(1).toULongLong(&ok);
    return ok ? value : 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const qsizetype chunk = qsizetype(data[0]) + 1;
    const QByteArrayView input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    PrintForm form;
    // The first body of each field, as the form must keep it.
    std::array<std::optional<QByteArray>, PrintForm::kFieldNames.size()> expected;
    qsizetype from = 0;
    while (from <= input.size()) {
        qsizetype end = input.indexOf('\x1e', from);
        if (end < 0) {
            end = input.size();
        }
        const QByteArrayView part = input.sliced(from, end - from);
        const qsizetype newline = part.indexOf('\n');
        const QByteArrayView name = newline < 0 ? part : part.first(newline);
        const QByteArrayView body = newline < 0 ? QByteArrayView() : part.sliced(newline + 1);

        int field = -1;
        for (std::size_t i = 0; i < PrintForm::kFieldNames.size(); ++i) {
            if (name == QByteArrayView(PrintForm::kFieldNames[i])) {
                field = int(i);
            }
        }
        const bool keep = field >= 0 && !expected[field];
        FUZZ_CHECK(form.beginPart(name) == keep);
        for (qsizetype at = 0; at < body.size(); at += chunk) {
            form.appendToPart(body.sliced(at, std::min(chunk, body.size() - at)));
        }
        if (keep) {
            expected[field] = body.toByteArray();
        }
        from = end + 1;
    }

    for (std::size_t i = 0; i < PrintForm::kFieldNames.size(); ++i) {
        const std::optional<QString> value = form.formValue(PrintForm::kFieldNames[i]);
        const bool valid = expected[i] && QByteArrayView(*expected[i]).isValidUtf8();
        FUZZ_CHECK(value.has_value() == valid);
        if (value) {
            FUZZ_CHECK(*value == QString::fromUtf8(*expected[i]));
        }
    }
    const std::optional<QString> copiesText = form.formValue("number_of_copies");
    FUZZ_CHECK(PrintForm::numberOfCopies(copiesText) == expectedCopies(copiesText));

    const std::optional<PrintRequest> request = form.makePrintRequest(ImageDecoder());
    if (request) {
        FUZZ_CHECK(!request->image().isNull());
        FUZZ_CHECK(request->type() == form.formValue("print_type"));
        FUZZ_CHECK(request->numberOfCopies() == expectedCopies(copiesText));
        FUZZ_CHECK(request->userID() == form.formValue("user_id"));
        FUZZ_CHECK(request->appVersion() == form.formValue("app_version"));
        FUZZ_CHECK(request->deviceID() == form.formValue("device_id"));
    } else {
        // Without a type or a readable image there is no request; with both there must be one.
        const std::optional<QString> image = form.formValue("image");
        FUZZ_CHECK(!form.formValue("print_type") || !image || !ImageDecoder().decodeImage(image->toUtf8()));
    }
    return 0;
}
