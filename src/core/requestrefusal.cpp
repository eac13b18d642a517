#include "requestrefusal.h"

#include "printservererror.h"

#include <QCoreApplication>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

std::mutex observerMutex;
std::shared_ptr<const RequestRefusal::Observer> installedObserver;

} // namespace

QString RequestRefusal::description() const
{
    switch (reason) {
    case Reason::notAForm:
        //: Why a print request was refused: the HTTP body is not a multipart form
        return QCoreApplication::translate("RequestRefusal", "The request is not a complete form.");
    case Reason::notJSON:
        //: Why a print request was refused: the USB message is not a JSON object
        return QCoreApplication::translate("RequestRefusal", "The request is not a JSON object.");
    case Reason::fieldMissing:
        //: Why a print request was refused; %1 is the name of the missing field, e.g. image
        return QCoreApplication::translate("RequestRefusal", "The field \"%1\" is missing.").arg(field);
    case Reason::fieldWrongType:
        //: Why a print request was refused; %1 is the name of the field
        return QCoreApplication::translate("RequestRefusal", "The field \"%1\" does not hold text.")
            .arg(field);
    case Reason::imageNotBase64:
        //: Why a print request was refused; %1 is the name of the image field
        return QCoreApplication::translate("RequestRefusal", "The image (\"%1\") is not base64 text.")
            .arg(field);
    case Reason::imageUnreadable:
        //: Why a print request was refused; %1 is the name of the image field
        return QCoreApplication::translate(
            "RequestRefusal", "The image (\"%1\") is not a picture the relay can read.")
            .arg(field);
    case Reason::unknownPrintType:
        //: Why a print request was refused; %1 is the print type the app sent
        return QCoreApplication::translate(
            "RequestRefusal", "The print type \"%1\" is none of standard, strip and strip_landscape.")
            .arg(printType.value_or(QString()));
    case Reason::copiesNotANumber:
        //: Why a print request was refused; %1 is the name of the field with the number of copies
        return QCoreApplication::translate(
            "RequestRefusal", "The number of copies (\"%1\") is not a whole number of 0 or more.")
            .arg(field);
    case Reason::tooLarge:
        //: Why a print request was refused: the upload is over the size limit
        return QCoreApplication::translate("RequestRefusal", "The upload is larger than the limit.");
    case Reason::tooSlow:
        //: Why a print request was refused: its upload arrived too slowly and the connection was closed
        return QCoreApplication::translate(
            "RequestRefusal", "The upload arrived slower than the minimum rate.");
    case Reason::connectionLimit:
        //: Why a connection was closed before it sent a request: the relay, or the client, had as many
        //: connections open as allowed
        return QCoreApplication::translate(
            "RequestRefusal", "A connection without a request was closed at the connection limit.");
    case Reason::memoryShare:
        //: Why a print request was refused: the client's other uploads held all the memory one client may use
        return QCoreApplication::translate(
            "RequestRefusal", "The client's uploads held all the memory one client may use.");
    case Reason::transferCoding:
        //: Why a print request was refused: its body was compressed or encoded in a way the relay does not
        //: read
        return QCoreApplication::translate(
            "RequestRefusal", "The upload used a transfer coding other than chunked.");
    }
    return QString();
}

QString RequestRefusal::reasonKey() const
{
    switch (reason) {
    case Reason::notAForm:
        return QStringLiteral("not_a_form");
    case Reason::notJSON:
        return QStringLiteral("not_json");
    case Reason::fieldMissing:
        return QStringLiteral("field_missing");
    case Reason::fieldWrongType:
        return QStringLiteral("field_wrong_type");
    case Reason::imageNotBase64:
        return QStringLiteral("image_not_base64");
    case Reason::imageUnreadable:
        return QStringLiteral("image_unreadable");
    case Reason::unknownPrintType:
        return QStringLiteral("unknown_print_type");
    case Reason::copiesNotANumber:
        return QStringLiteral("copies_not_a_number");
    case Reason::tooLarge:
        return QStringLiteral("too_large");
    case Reason::tooSlow:
        return QStringLiteral("too_slow");
    case Reason::connectionLimit:
        return QStringLiteral("connection_limit");
    case Reason::memoryShare:
        return QStringLiteral("memory_share");
    case Reason::transferCoding:
        return QStringLiteral("transfer_coding");
    }
    return QString();
}

QString RequestRefusal::transportName() const
{
    if (transport == RequestTransport::usb) {
        //: How a print request reached the relay: over a USB cable
        return QCoreApplication::translate("RequestRefusal", "USB");
    }
    //: How a print request reached the relay: over the network
    return QCoreApplication::translate("RequestRefusal", "Wi-Fi");
}

QVariantMap RequestRefusal::reportAttributes() const
{
    QVariantMap attributes {
        { QStringLiteral("transport"),
            transport == RequestTransport::usb ? QStringLiteral("usb") : QStringLiteral("wifi") },
        { QStringLiteral("reason"), reasonKey() },
        { QStringLiteral("description"), description() },
    };
    if (!field.isEmpty()) {
        attributes.insert(QStringLiteral("field"), field);
    }
    const std::pair<const char *, const std::optional<QString> *> texts[] = {
        { "type", &printType },
        { "user_id", &userID },
        { "app_version", &appVersion },
        { "device_id", &deviceID },
        { "address", &clientAddress },
    };
    for (const auto &[key, text] : texts) {
        if (*text) {
            attributes.insert(QString::fromLatin1(key), **text);
        }
    }
    if (count > 1) {
        attributes.insert(QStringLiteral("refusals"), QString::number(count));
    }
    return attributes;
}

QString RequestRefusal::cut(QStringView text)
{
    if (text.size() <= kMaxTextLength) {
        return text.toString();
    }
    qsizetype length = kMaxTextLength - 1;
    // A surrogate pair is kept whole or not at all.
    if (text.at(length - 1).isHighSurrogate()) {
        --length;
    }
    return text.left(length).toString() + QChar(0x2026);
}

QString RequestRefusal::cutUtf8(QByteArrayView bytes)
{
    // A character takes at most four bytes: this much always holds more characters than are kept.
    constexpr qsizetype kLookedAt = 4 * kMaxTextLength + 4;
    const QString text = QString::fromUtf8(bytes.first(std::min(bytes.size(), kLookedAt)));
    if (bytes.size() > kLookedAt && text.size() <= kMaxTextLength) {
        return text + QChar(0x2026);
    }
    return cut(text);
}

std::optional<RequestRefusal> RequestRefusal::fromHandlerOutcome(
    const PrintRequest &request, const std::optional<VoidTask> &task)
{
    if (!task || !task->isFailed()) {
        return std::nullopt;
    }
    const std::optional<Error> error = task->error();
    if (!error || !PrintServerError::is(*error, PrintServerError::Code::invalidRequest)
        || error->userInfo().contains(QString::fromLatin1(PrintServerError::kDetailKey))) {
        return std::nullopt;
    }
    return of(request, Reason::unknownPrintType,
        request.transport() == RequestTransport::usb ? QStringLiteral("type") : QStringLiteral("print_type"));
}

RequestRefusal RequestRefusal::of(const PrintRequest &request, Reason reason, QString field)
{
    RequestRefusal refusal = of(request.transport(), reason, std::move(field));
    refusal.printType = cut(request.type());
    const auto cutOptional = [](const std::optional<QString> &text) {
        return text ? std::optional<QString>(cut(*text)) : std::nullopt;
    };
    refusal.userID = cutOptional(request.userID());
    refusal.appVersion = cutOptional(request.appVersion());
    refusal.deviceID = cutOptional(request.deviceID());
    return refusal;
}

void RequestRefusal::setObserver(Observer observer)
{
    std::shared_ptr<const Observer> previous;
    std::lock_guard guard(observerMutex);
    previous = std::exchange(
        installedObserver, observer ? std::make_shared<const Observer>(std::move(observer)) : nullptr);
}

void RequestRefusal::report(const RequestRefusal &refusal)
{
    std::shared_ptr<const Observer> observer;
    {
        std::lock_guard guard(observerMutex);
        observer = installedObserver;
    }
    // Called outside the lock: the observer may install another.
    if (observer) {
        (*observer)(refusal);
    }
}
