// Fuzzes the multipart reader of the HTTP endpoint with the body of an upload arriving in pieces: whatever the
// bytes and wherever the pieces split them (a boundary, a part's headers), the form read must be the one read
// from the whole body at once.
//
// Input: one byte giving the piece size (1 + its value), then the body; the boundary is "b0undary".
#include "fuzzcheck.h"
#include "multipartreader.h"
#include "printform.h"

#include <cstddef>
#include <cstdint>

namespace {

struct Outcome
{
    std::array<std::optional<QString>, PrintForm::kFieldNames.size()> values;
    bool wellFormed = true;
    bool complete = false;

    bool operator==(const Outcome &) const = default;
};

Outcome readInPieces(QByteArrayView body, qsizetype piece)
{
    PrintForm form;
    MultipartReader reader("b0undary", form);
    Outcome outcome;
    for (qsizetype at = 0; at < body.size() && outcome.wellFormed; at += piece) {
        outcome.wellFormed = reader.read(body.sliced(at, std::min(piece, body.size() - at)));
    }
    outcome.complete = reader.isComplete();
    for (std::size_t i = 0; i < PrintForm::kFieldNames.size(); ++i) {
        outcome.values[i] = form.formValue(PrintForm::kFieldNames[i]);
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const qsizetype piece = qsizetype(data[0]) + 1;
    const QByteArrayView body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const Outcome whole = readInPieces(body, std::max<qsizetype>(1, body.size()));
    FUZZ_CHECK(readInPieces(body, piece) == whole);
    FUZZ_CHECK(!whole.complete || whole.wellFormed);
    return 0;
}
