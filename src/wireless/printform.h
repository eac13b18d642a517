#pragma once

#include "base64decoder.h"
#include "printrequest.h"
#include "requestrefusal.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <optional>

class ImageDecoder;

/// The fields of one upload to "/print/image", collected from the parts of a multipart form in body order.
/// Only the first part with a given name counts; parts with other names, or without a name, are not kept.
/// One per request, on the request's thread.
class PrintForm
{
public:
    static constexpr std::array<const char *, 6> kFieldNames
        = { "print_type", "image", "number_of_copies", "user_id", "app_version", "device_id" };

    /// The size of the whole request body, when the request declares it: the photo's part is then given room
    /// for all of it at once instead of growing with every read (the room is address space until the bytes
    /// arrive: untouched pages of a large allocation take no memory).
    void setExpectedBodySize(qsizetype bytes) { m_expectedBodySize = bytes; }
    /// Decodes the base64 of the first "image" part while it arrives instead of keeping its text: the form
    /// then holds the photo only as the file's bytes (three quarters of the text, in room sized from the
    /// expected body), formValue("image") is absent, and takePrintRequest makes the request. Set before the
    /// first part.
    void setImageDecodedOnArrival(bool decoded) { m_imageDecodedOnArrival = decoded; }

    /// Starts the next part. Returns whether its body is kept (a field of the form, not seen before).
    bool beginPart(QByteArrayView name);
    /// Appends bytes to the body of the part begun last, if it is kept.
    void appendToPart(QByteArrayView bytes);

    /// The body of the first part named `fieldName` as UTF-8 text; absent when there is no such part or its
    /// body is not valid UTF-8. An empty body is an empty text.
    std::optional<QString> formValue(const char *fieldName) const;

    /// The print request the form describes, or nothing when it is invalid: "print_type" missing, or "image"
    /// missing or not a base64 image. The image is decoded only when "print_type" is present.
    std::optional<PrintRequest> makePrintRequest(const ImageDecoder &decoder) const;
    /// The same, handing the image's text over to the decoder, which lets go of it once it is decoded into
    /// the file's bytes; the form holds no image afterwards. An invalid form is reported to
    /// RequestRefusal::report with the field at fault.
    std::optional<PrintRequest> takePrintRequest(const ImageDecoder &decoder);

    /// The first half of takePrintRequest: the request with its photo's file (PrintRequest::photo) but no
    /// image yet, or nothing (reported) when a field is missing or the image is not strict base64.
    std::optional<PrintRequest> takeUndecodedRequest();
    /// The second half: the request with its photo decoded by `decoder`; nothing when the image cannot be
    /// read (reported) or the decoder gave it up (ImageDecoder::wasGivenUp, not reported).
    static std::optional<PrintRequest> decoded(const PrintRequest &undecoded, const ImageDecoder &decoder);
    /// A refusal of this form for `reason`, with the field at fault and whatever print type and ids it holds
    /// (cut short).
    RequestRefusal refusal(RequestRefusal::Reason reason, const char *field = nullptr) const;

    /// "number_of_copies": ASCII digits, optionally after one "+", no white space; "-" only before zeros
    /// (then 0); a value beyond 64 bits, or anything else, gives 1, as does an absent field.
    static quint64 numberOfCopies(const std::optional<QString> &text);

private:
    static int fieldIndex(QByteArrayView name);
    std::optional<QByteArrayView> validUtf8Body(const char *fieldName) const;

    std::array<std::optional<QByteArray>, kFieldNames.size()> m_bodies;
    bool m_imageDecodedOnArrival = false;
    std::optional<Base64StreamDecoder> m_imageStream;
    int m_currentField = -1;
    qsizetype m_expectedBodySize = 0;
};
