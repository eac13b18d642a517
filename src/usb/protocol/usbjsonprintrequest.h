#pragma once

#include "error.h"
#include "printrequest.h"
#include "requestrefusal.h"
#include "result.h"

#include <QJsonValue>

/// The payload of a print-request frame, decoded into a PrintRequest. A value; any thread.
///
/// Keys: "image_data" (base64 image file), "type" (text) and "count" (whole number, 0 or more, 64-bit) are
/// required; "user_id", "app_version" and "device_id" are texts that may be null or absent. Other keys are
/// ignored. Keys are read in that order, the first failure ends decoding, and only then is the image decoded.
class ImageDecoder;

class USBJSONPrintRequest
{
public:
    explicit USBJSONPrintRequest(PrintRequest printRequest)
        : m_printRequest(std::move(printRequest))
    { }

    const PrintRequest &printRequest() const { return m_printRequest; }

    /// A JSONDecodingError for JSON of the wrong shape; PrintServerError::invalidRequest with "The image data
    /// is invalid." when the image cannot be read.
    static Result<USBJSONPrintRequest, Error> decode(QJsonValue value);
    /// The same; on failure `refusal`, when given, says which key was at fault and how, for the operator.
    static Result<USBJSONPrintRequest, Error> decode(QJsonValue value, RequestRefusal *refusal);
    /// The same with the request's own decoder (see ImageDecoder's stillWanted): an image it gave up is not
    /// a refusal, and fails with PrintServerError::unknownPrintError.
    static Result<USBJSONPrintRequest, Error> decode(
        QJsonValue value, RequestRefusal *refusal, const ImageDecoder &decoder);

private:
    PrintRequest m_printRequest;
};
