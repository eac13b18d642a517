#pragma once

#include "printrequest.h"
#include "task.h"

#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QVariantMap>

#include <functional>
#include <optional>

/// A print request that a transport refused as invalid before anything was printed, and why: which field was
/// at fault and how. The app is told nothing more than before (the transport's usual reply); this is what the
/// operator sees and the local report keeps. Every text in it is cut to kMaxTextLength, so a refusal stays
/// small whatever the request carried. A value; copies travel between threads.
///
/// Transports hand refusals to report(), on their own threads; the running relay installs the one observer
/// with setObserver(). Refusals are rare and never on the way of a request that prints.
struct RequestRefusal
{
    enum class Reason
    {
        /// HTTP: the body is not a complete multipart form.
        notAForm,
        /// USB: the payload is missing, not JSON, or not a JSON object.
        notJSON,
        /// A required field is absent.
        fieldMissing,
        /// A field holds a value of the wrong kind (USB JSON), or text that is not UTF-8 (HTTP).
        fieldWrongType,
        /// The image's text is not strict base64.
        imageNotBase64,
        /// The image's bytes are not a picture the decoder can read.
        imageUnreadable,
        /// The print type names no kind of print.
        unknownPrintType,
        /// The number of copies is not a whole number of 0 or more within 64 bits (USB).
        copiesNotANumber,
        /// The upload is larger than the endpoint takes.
        tooLarge,
        /// HTTP: the body arrived slower than the minimum upload rate, and the connection was closed.
        tooSlow,
        /// HTTP: a connection closed before its request, because the relay was at its connection limit (the
        /// oldest without a complete request head go first) or the client at its own.
        connectionLimit,
        /// HTTP: the client's uploads held all the memory one client may hold for longer than the upload
        /// could wait.
        memoryShare,
        /// HTTP: the body is sent in a transfer coding other than chunked.
        transferCoding,
    };

    /// Longest text kept of any field (print type, ids): enough to recognise it, never a photo's worth.
    static constexpr qsizetype kMaxTextLength = 64;

    RequestTransport transport = RequestTransport::wifi;
    Reason reason = Reason::notAForm;
    /// The field at fault by its wire name ("image", "print_type", "image_data", "count"...); empty when the
    /// request as a whole is at fault.
    QString field;
    /// The print type as received, when the request had one.
    std::optional<QString> printType;
    std::optional<QString> userID;
    std::optional<QString> appVersion;
    std::optional<QString> deviceID;
    /// The client's network address as text, where the transport knows it and the refusal concerns the
    /// client rather than one of its requests.
    std::optional<QString> clientAddress;
    /// How many refusals alike this one stands for: a transport that refuses one client again and again
    /// reports them together, at most once a minute (1: only this one).
    qint64 count = 1;

    /// A refusal of a request from `transport` for `reason`, with the field at fault (none for the whole
    /// request) and no texts of the request.
    static RequestRefusal of(RequestTransport transport, Reason reason, QString field = QString())
    {
        RequestRefusal refusal;
        refusal.transport = transport;
        refusal.reason = reason;
        refusal.field = std::move(field);
        return refusal;
    }

    /// A refusal of `request` for `reason`, with the field at fault and the request's print type and ids (cut
    /// short); its transport is the request's.
    static RequestRefusal of(const PrintRequest &request, Reason reason, QString field);

    /// Why, in a sentence for the operator (localized).
    QString description() const;
    /// The reason as a stable key for the report: "not_a_form", "field_missing", "image_not_base64"...
    QString reasonKey() const;
    /// "Wi-Fi" or "USB" (localized).
    QString transportName() const;
    /// The attributes of its "request_refused" report: "transport" ("wifi" or "usb"), "reason" (reasonKey),
    /// "description", and "field", "type", "user_id", "app_version", "device_id", "address" where present,
    /// "refusals" (count) when more than one; all texts.
    QVariantMap reportAttributes() const;

    /// At most kMaxTextLength characters of `text`, ending with "…" when it was cut.
    static QString cut(QStringView text);
    /// The same for text given as UTF-8 bytes, of which only the beginning is looked at (invalid sequences
    /// become replacement characters).
    static QString cutUtf8(QByteArrayView bytes);

    /// The refusal of a request that reached the print-request handler, when the handler's task says the
    /// request was invalid (PrintServerError::invalidRequest without detail: its print type names no kind);
    /// nothing for any other outcome, which includes every task not finished yet.
    static std::optional<RequestRefusal> fromHandlerOutcome(
        const PrintRequest &request, const std::optional<VoidTask> &task);

    using Observer = std::function<void(const RequestRefusal &)>;
    /// Installs the observer of every later refusal, replacing the previous one; an empty one removes it.
    static void setObserver(Observer observer);
    /// Hands `refusal` to the observer, on the calling thread; nothing without one.
    static void report(const RequestRefusal &refusal);
};

Q_DECLARE_METATYPE(RequestRefusal)
