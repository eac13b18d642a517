// Fuzzes the payload of a USB print-request frame: JSON text through JSONDeserializer into
// USBJSONPrintRequest, as the server decodes it.
#include "fuzzcheck.h"
#include "jsondeserializer.h"
#include "usbjsonprintrequest.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const Result<USBJSONPrintRequest, Error> result
        = JSONDeserializer().deserialize<USBJSONPrintRequest>(bytes);
    if (!result.hasValue()) {
        FUZZ_CHECK(!result.error().domain().isEmpty());
        return 0;
    }

    // A request was made: the payload is an object with the required keys of the right types, and the
    // request carries their values.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(bytes.data(), bytes.size()));
    FUZZ_CHECK(document.isObject());
    const QJsonObject object = document.object();
    const PrintRequest &request = result.value().printRequest();
    FUZZ_CHECK(!request.image().isNull());
    FUZZ_CHECK(object.value(QStringLiteral("image_data")).isString());
    FUZZ_CHECK(object.value(QStringLiteral("type")).toString(QStringLiteral("\x01")) == request.type());
    const QJsonValue count = object.value(QStringLiteral("count"));
    FUZZ_CHECK(count.isDouble());
    const double number = count.toDouble();
    FUZZ_CHECK(number >= 0 && std::floor(number) == number);
    FUZZ_CHECK(double(request.numberOfCopies()) == number);
    const auto optionalText = [&](const char *key) {
        const QJsonValue value = object.value(QLatin1String(key));
        return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
    };
    FUZZ_CHECK(request.userID() == optionalText("user_id"));
    FUZZ_CHECK(request.appVersion() == optionalText("app_version"));
    FUZZ_CHECK(request.deviceID() == optionalText("device_id"));
    return 0;
}
