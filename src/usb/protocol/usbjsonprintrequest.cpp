#include "usbjsonprintrequest.h"

#include "base64decoder.h"
#include "imagedecoder.h"
#include "jsondecodingerror.h"
#include "printservererror.h"

#include <QJsonObject>

#include <cmath>

namespace {

Result<QString, Error> requiredString(const QJsonObject &object, const QString &key)
{
    const auto found = object.constFind(key);
    if (found == object.constEnd()) {
        return JSONDecodingError::keyNotFound(key);
    }
    if (!found->isString()) {
        return JSONDecodingError::typeMismatch(key);
    }
    return found->toString();
}

/// A text, or nothing when the key is absent or null.
Result<std::optional<QString>, Error> optionalString(const QJsonObject &object, const QString &key)
{
    const auto found = object.constFind(key);
    if (found == object.constEnd() || found->isNull()) {
        return std::optional<QString>();
    }
    if (!found->isString()) {
        return JSONDecodingError::typeMismatch(key);
    }
    return std::optional<QString>(found->toString());
}

Result<quint64, Error> requiredCount(const QJsonObject &object, const QString &key)
{
    const auto found = object.constFind(key);
    if (found == object.constEnd()) {
        return JSONDecodingError::keyNotFound(key);
    }
    if (!found->isDouble()) {
        return JSONDecodingError::typeMismatch(key);
    }
    // Qt keeps integers that fit in 64 bits exactly; larger ones (up to 2^64) only as doubles.
    const qint64 integer = found->toInteger(-1);
    if (integer >= 0 && found->toDouble() == double(integer)) {
        return quint64(integer);
    }
    const double number = found->toDouble();
    constexpr double kTwoTo64 = 18446744073709551616.0;
    if (number >= 0 && number < kTwoTo64 && std::floor(number) == number) {
        return quint64(number);
    }
    return JSONDecodingError::valueOutOfRange(key);
}

} // namespace

Result<USBJSONPrintRequest, Error> USBJSONPrintRequest::decode(QJsonValue value)
{
    return decode(std::move(value), nullptr);
}

Result<USBJSONPrintRequest, Error> USBJSONPrintRequest::decode(QJsonValue value, RequestRefusal *refusal)
{
    return decode(std::move(value), refusal, ImageDecoder());
}

Result<USBJSONPrintRequest, Error> USBJSONPrintRequest::decode(
    QJsonValue value, RequestRefusal *refusal, const ImageDecoder &decoder)
{
    using Reason = RequestRefusal::Reason;
    if (!value.isObject()) {
        if (refusal) {
            *refusal = RequestRefusal::of(RequestTransport::usb, Reason::notJSON);
        }
        // Detail of a decoding error: the USB print request is JSON, but not an object
        return JSONDecodingError::dataCorrupted(QStringLiteral("the print request is not a JSON object"));
    }
    QJsonObject object = value.toObject();
    value = QJsonValue();

    // What the operator is told of a refused request: the key at fault, and the texts of the request that
    // can be read, cut short.
    const auto refuse = [&object, refusal](const Error &error, const QString &key) {
        if (!refusal) {
            return;
        }
        const bool missing = error.is(
            QString::fromLatin1(JSONDecodingError::kDomain), qint64(JSONDecodingError::Code::keyNotFound));
        *refusal = RequestRefusal::of(RequestTransport::usb,
            missing                             ? Reason::fieldMissing
                : key == QLatin1String("count") ? Reason::copiesNotANumber
                                                : Reason::fieldWrongType,
            key);
        const auto text = [&object](const char *name) -> std::optional<QString> {
            const QJsonValue found = object.value(QLatin1String(name));
            return found.isString() ? std::optional<QString>(RequestRefusal::cut(found.toString()))
                                    : std::nullopt;
        };
        refusal->printType = text("type");
        refusal->userID = text("user_id");
        refusal->appVersion = text("app_version");
        refusal->deviceID = text("device_id");
    };

    Result<QString, Error> imageData = requiredString(object, QStringLiteral("image_data"));
    if (!imageData.hasValue()) {
        refuse(imageData.error(), QStringLiteral("image_data"));
        return imageData.error();
    }
    const Result<QString, Error> type = requiredString(object, QStringLiteral("type"));
    if (!type.hasValue()) {
        refuse(type.error(), QStringLiteral("type"));
        return type.error();
    }
    const Result<quint64, Error> count = requiredCount(object, QStringLiteral("count"));
    if (!count.hasValue()) {
        refuse(count.error(), QStringLiteral("count"));
        return count.error();
    }
    const Result<std::optional<QString>, Error> userID = optionalString(object, QStringLiteral("user_id"));
    if (!userID.hasValue()) {
        refuse(userID.error(), QStringLiteral("user_id"));
        return userID.error();
    }
    const Result<std::optional<QString>, Error> appVersion
        = optionalString(object, QStringLiteral("app_version"));
    if (!appVersion.hasValue()) {
        refuse(appVersion.error(), QStringLiteral("app_version"));
        return appVersion.error();
    }
    const Result<std::optional<QString>, Error> deviceID
        = optionalString(object, QStringLiteral("device_id"));
    if (!deviceID.hasValue()) {
        refuse(deviceID.error(), QStringLiteral("device_id"));
        return deviceID.error();
    }

    // A photo's text is held three times over (parsed document, UTF-16, Latin-1): let go of each copy as soon
    // as the next exists, so that the peak stays near twice the payload. Characters outside Latin-1 become
    // '?', which strict base64 refuses.
    object = QJsonObject();
    QByteArray base64 = imageData.value().toLatin1();
    imageData = Result<QString, Error>(QString());
    // The file's bytes are kept with the request for the history's reprints; the text goes at once.
    Result<QByteArray, Base64Decoder::Failure> file = Base64Decoder::decode(base64);
    base64 = QByteArray();
    std::optional<QImage> image;
    if (file.hasValue()) {
        image = decoder.decodeImageFile(file.value(), type.value());
    }
    if (!image && decoder.wasGivenUp()) {
        return PrintServerError::unknownPrintError();
    }
    if (!image) {
        if (refusal) {
            const auto cutOptional = [](const std::optional<QString> &text) {
                return text ? std::optional<QString>(RequestRefusal::cut(*text)) : std::nullopt;
            };
            *refusal = RequestRefusal::of(RequestTransport::usb,
                file.hasValue() ? Reason::imageUnreadable : Reason::imageNotBase64,
                QStringLiteral("image_data"));
            refusal->printType = RequestRefusal::cut(type.value());
            refusal->userID = cutOptional(userID.value());
            refusal->appVersion = cutOptional(appVersion.value());
            refusal->deviceID = cutOptional(deviceID.value());
        }
        // Error message text generated when receiving an image that is invalid
        return PrintServerError::invalidRequest(QStringLiteral("The image data is invalid."));
    }
    PrintRequest request(
        std::move(*image), type.value(), count.value(), userID.value(), appVersion.value(), deviceID.value());
    request.setReceived(RequestTransport::usb, file.value());
    return USBJSONPrintRequest(std::move(request));
}
