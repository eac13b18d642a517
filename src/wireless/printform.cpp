/*
 * Collects the fields of a print form while its parts arrive and makes a PrintRequest of them.
 * beginPart() chooses the field that the following appendToPart() calls fill; the image may go to
 * a decoding stream instead of a stored body. Once the form is complete, takePrintRequest() works
 * in two steps: takeUndecodedRequest() checks the fields and takes the image file out, and
 * decoded() turns that file into pixels using nothing of the form. Both steps report why they
 * refuse, whereas makePrintRequest() leaves the form unchanged and reports nothing itself.
 */
#include "printform.h"

#include "imagedecoder.h"
#include "wirelesslog.h"

#include <cstring>
#include <limits>
#include <utility>

// The index is shared by kFieldNames and m_bodies. Names must match exactly, case included; an
// empty name, as a nameless part has, must not be among them.
int PrintForm::fieldIndex(QByteArrayView name)
{
    for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
        if (name == QByteArrayView(kFieldNames[i])) {
            return int(i);
        }
    }
    return -1;
}

bool PrintForm::beginPart(QByteArrayView name)
{
    m_currentField = fieldIndex(name);
    // The first part of a name wins. For an unknown or repeated one the index becomes -1, which
    // makes appendToPart() drop its bytes.
    if (m_currentField < 0 || m_bodies[m_currentField].has_value()) {
        m_currentField = -1;
        return false;
    }
    // Set even when the image is streamed: the empty body marks the field as seen, so that a
    // second image part is refused.
    m_bodies[m_currentField] = QByteArray();
    const bool image = qstrcmp(kFieldNames[std::size_t(m_currentField)], "image") == 0;
    if (image && m_imageDecodedOnArrival) {
        m_imageStream.emplace(m_expectedBodySize);
    } else if (image && m_expectedBodySize > 0) {
        // The photo is nearly all of the body.
        m_bodies[m_currentField]->reserve(m_expectedBodySize);
    }
    return true;
}

void PrintForm::appendToPart(QByteArrayView bytes)
{
    if (m_currentField < 0) {
        return;
    }
    // The stream outlives the image part, so the current field is tested too; otherwise the fields
    // after the photo would end up in it.
    if (m_imageStream && qstrcmp(kFieldNames[std::size_t(m_currentField)], "image") == 0) {
        m_imageStream->append(bytes);
    } else {
        m_bodies[m_currentField]->append(bytes);
    }
}

std::optional<QByteArrayView> PrintForm::validUtf8Body(const char *fieldName) const
{
    const int index = fieldIndex(fieldName);
    if (index < 0 || !m_bodies[index]) {
        return std::nullopt;
    }
    // The view points into m_bodies and holds only while that body is left alone. An empty field
    // gives an empty view, not nothing.
    const QByteArrayView body(*m_bodies[index]);
    if (!body.isValidUtf8()) {
        return std::nullopt;
    }
    return body;
}

std::optional<QString> PrintForm::formValue(const char *fieldName) const
{
    const auto body = validUtf8Body(fieldName);
    if (!body) {
        return std::nullopt;
    }
    return QString::fromUtf8(*body);
}

std::optional<PrintRequest> PrintForm::makePrintRequest(const ImageDecoder &decoder) const
{
    const std::optional<QString> type = formValue("print_type");
    if (!type) {
        return std::nullopt;
    }
    // The base64 text is decoded from the bytes: turning megabytes of it into a QString first would only
    // cost.
    const std::optional<QByteArrayView> imageText = validUtf8Body("image");
    if (!imageText) {
        return std::nullopt;
    }
    std::optional<QImage> image = decoder.decodeImage(*imageText, *type);
    if (!image) {
        return std::nullopt;
    }
    return PrintRequest(std::move(*image), *type, numberOfCopies(formValue("number_of_copies")),
        formValue("user_id"), formValue("app_version"), formValue("device_id"));
}

std::optional<PrintRequest> PrintForm::takePrintRequest(const ImageDecoder &decoder)
{
    std::optional<PrintRequest> undecoded = takeUndecodedRequest();
    if (!undecoded) {
        return std::nullopt;
    }
    return decoded(*undecoded, decoder);
}

std::optional<PrintRequest> PrintForm::takeUndecodedRequest()
{
    using Reason = RequestRefusal::Reason;
    const std::optional<QString> type = formValue("print_type");
    // The index is used below without a test for -1, so "image" and "print_type" have to stay in
    // kFieldNames.
    const int imageIndex = fieldIndex("image");
    const bool hasImage = m_imageStream || m_bodies[std::size_t(imageIndex)].has_value();
    if (!type || !hasImage) {
        m_imageStream.reset();
        // type is empty both for an absent field and for one that is not UTF-8; the stored body
        // tells them apart. If type and image are both missing, only print_type is reported.
        if (!m_bodies[std::size_t(fieldIndex("print_type"))]) {
            RequestRefusal::report(refusal(Reason::fieldMissing, "print_type"));
        } else if (!type) {
            RequestRefusal::report(refusal(Reason::fieldWrongType, "print_type"));
        } else {
            RequestRefusal::report(refusal(Reason::fieldMissing, "image"));
        }
        return std::nullopt;
    }
    // The photo's file as it came, kept with the request for the history's reprints.
    Result<QByteArray, Base64Decoder::Failure> file = m_imageStream
        ? m_imageStream->finish()
        : Base64Decoder::decode(*std::exchange(m_bodies[std::size_t(imageIndex)], std::nullopt));
    // The image has left the form, by the stream or by the exchange, so this method is meant to be
    // called once per form.
    m_imageStream.reset();
    if (!file.hasValue()) {
        qCDebug(lcWireless) << "Image refused: its text is not strict base64, or not whole groups of 4";
        RequestRefusal::report(refusal(Reason::imageNotBase64, "image"));
        return std::nullopt;
    }
    // The image stays null here; decoded() builds the request with pixels from the file.
    PrintRequest request(QImage(), *type, numberOfCopies(formValue("number_of_copies")), formValue("user_id"),
        formValue("app_version"), formValue("device_id"));
    request.setReceived(RequestTransport::wifi, file.value());
    return request;
}

std::optional<PrintRequest> PrintForm::decoded(const PrintRequest &undecoded, const ImageDecoder &decoder)
{
    std::optional<QImage> image = decoder.decodeImageFile(undecoded.photo(), undecoded.type());
    if (!image) {
        // A decoding that was given up says nothing about the file, so it is not reported as
        // unreadable; the caller gets nothing either way.
        if (!decoder.wasGivenUp()) {
            RequestRefusal::report(RequestRefusal::of(
                undecoded, RequestRefusal::Reason::imageUnreadable, QStringLiteral("image")));
        }
        return std::nullopt;
    }
    // This is a new request, not the old one with an image added: whatever else a request comes to
    // carry must be copied here as well, or it is lost in decoding.
    PrintRequest request(std::move(*image), undecoded.type(), undecoded.numberOfCopies(), undecoded.userID(),
        undecoded.appVersion(), undecoded.deviceID());
    request.setReceived(RequestTransport::wifi, undecoded.photo());
    return request;
}

RequestRefusal PrintForm::refusal(RequestRefusal::Reason reason, const char *field) const
{
    RequestRefusal refusal;
    refusal.transport = RequestTransport::wifi;
    refusal.reason = reason;
    if (field != nullptr) {
        refusal.field = QString::fromLatin1(field);
    }
    const auto text = [this](const char *name) -> std::optional<QString> {
        // Takes the raw body rather than formValue(), which would leave out a field that is not
        // valid UTF-8, perhaps the very one being refused.
        const std::optional<QByteArray> &body = m_bodies[std::size_t(fieldIndex(name))];
        return body ? std::optional<QString>(RequestRefusal::cutUtf8(*body)) : std::nullopt;
    };
    refusal.printType = text("print_type");
    refusal.userID = text("user_id");
    refusal.appVersion = text("app_version");
    refusal.deviceID = text("device_id");
    return refusal;
}

// Reads an optional sign and ASCII digits; whatever else the text holds, spaces included, gives 1.
// So "+3" is 3, "0" stays 0, and " 2", "-" and "2x" are 1.
quint64 PrintForm::numberOfCopies(const std::optional<QString> &text)
{
    constexpr quint64 kDefault = 1;
    if (!text || text->isEmpty()) {
        return kDefault;
    }
    qsizetype i = 0;
    bool negative = false;
    if (text->front() == QLatin1Char('+')) {
        i = 1;
    } else if (text->front() == QLatin1Char('-')) {
        negative = true;
        i = 1;
    }
    if (i == text->size()) {
        return kDefault;
    }
    quint64 value = 0;
    for (; i < text->size(); ++i) {
        const char16_t c = text->at(i).unicode();
        if (c < u'0' || c > u'9') {
            return kDefault;
        }
        const quint64 digit = c - u'0';
        // Only a negative zero passes: "-0" gives 0 and "-5" gives 1. The loop still goes on, so
        // that "-0x" is refused as well.
        if (negative) {
            if (digit != 0) {
                return kDefault;
            }
            continue;
        }
        // Tested before multiplying, as unsigned arithmetic would wrap silently.
        // 18446744073709551615 just fits: 1844674407370955161 is not above the bound for the digit
        // 5. With a final 6 the bound is one lower and the result is 1.
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10) {
            return kDefault;
        }
        value = value * 10 + digit;
    }
    return value;
}
