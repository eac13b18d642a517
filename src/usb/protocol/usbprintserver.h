#pragma once

#include "executor.h"
#include "printserver.h"
#include "pthreadlock.h"
#include "threadsafe.h"
#include "usbjsonencodable.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class RequestLedger;
class USBPrintServerChannelDelegate;
class USBPrintServerInfo;

/// The print server for capture apps on iOS devices attached by USB. It learns of devices from the shared
/// USBHub, keeps one channel per attached device open to `port` on the device (retrying one second after a
/// failed attempt or a lost channel, without limit), serves the frames of PROTOCOL.md through its channel
/// delegate, and tells every connected device when its name changes.
///
/// Threads: any. All state is guarded by `synchronizeLock` (then, nested, the tag's lock); device
/// notifications, connect completions and channel ends arrive on the USB kit's threads, retries on the main
/// thread, replies on the executor. Owned by whoever made it (a std::unique_ptr is fine); callbacks hold it
/// weakly, and destroying it stops it.
class USBPrintServer final : public PrintServer, public ThreadSafe
{
public:
    /// Frame type numbers of the protocol (PROTOCOL.md).
    enum class USBFrameType : quint32
    {
        handshake = 420,
        error = 421,
        nameChange = 422,
        printRequest = 423,
        printSuccess = 424,
    };

    /// The errors the server sends to a device in an `error` frame. A value; any thread.
    class Error final : public USBJSONEncodable
    {
    public:
        static constexpr const char *kDomain = "USBPrintServer.Error";
        enum class Code
        {
            unsupportedFrameType = 0,
            printerError = 1,
            invalidMessage = 2,
            internalError = 3,
            unknownError = 4,
        };

        /// "Unsupported message type. This server does not support frame type <number>"
        static Error unsupportedFrameType(quint32 frameType);
        /// Any other error, with its own description.
        static Error printerError(::Error error);
        /// "An invalid message was sent. <message>"
        static Error invalidMessage(const QString &message);
        /// "An internal USB print server error occurred."
        static Error internalError();
        /// "An unknown error occurred."
        static Error unknownError();
        /// The error a print request's chain ended with, as sent: one of these errors unchanged, any other
        /// error as printerError, no error at all as unknownError.
        static Error converting(const std::optional<::Error> &error);

        Code code() const { return m_code; }
        const QString &localizedDescription() const { return m_localizedDescription; }
        /// The wrapped error of printerError.
        const std::optional<::Error> &wrappedError() const { return m_wrappedError; }
        /// As an Error value of domain kDomain, e.g. to fail a task with.
        ::Error toError() const;

        /// {"domain": "USBPrintServer.Error", "code": <code>, "localized_description": <description>}
        QJsonObject jsonObject() const override;
        QString description() const override;

    private:
        Error(Code code, QString localizedDescription, std::optional<::Error> wrappedError = std::nullopt);

        Code m_code;
        QString m_localizedDescription;
        std::optional<::Error> m_wrappedError;
    };

    /// A source of tags for the frames the server sends unprompted. A `server` tag source yields 0x80000000,
    /// 0x80000001, ... 0xFFFFFFFF, then 0x80000000 again, without end. Thread-safe (its own lock).
    class Tag final : public ThreadSafe
    {
    public:
        enum class TagType
        {
            client,
            server
        };
        static constexpr quint32 kServerRangeFirst = 0x80000000u;
        static constexpr quint32 kServerRangeLast = 0xFFFFFFFFu;
        /// The lower half, for completeness: no client tag source is made anywhere.
        static constexpr quint32 kClientRangeFirst = 0x00000000u;
        static constexpr quint32 kClientRangeLast = 0x7FFFFFFFu;

        explicit Tag(TagType type);
        /// A tag source whose first tag is `first` (which must lie in the range of `type`).
        Tag(TagType type, quint32 first);

        TagType type() const { return m_type; }
        quint32 next();
        Lockable &synchronizeLock() const override { return *m_synchronizeLock; }

    private:
        std::unique_ptr<PThreadLock> m_synchronizeLock;
        TagType m_type;
        quint32 m_rangeFirst;
        quint32 m_rangeLast;
        std::optional<quint32> m_iterator; // nothing: past the end of the range
    };

    /// `serverName` is the display name for the capture apps; `port` the port on each device where the
    /// capture app accepts a channel (57007 in the app); `executor` the queue of the message handlers'
    /// asynchronous work; `ledger` counts every print request from its frame's header to its reply (one of
    /// the server's own when null).
    USBPrintServer(
        QString serverName, quint16 port, Executor executor, std::shared_ptr<RequestLedger> ledger = nullptr);
    /// Stops the server and drops the installed handler.
    ~USBPrintServer() override;
    USBPrintServer(const USBPrintServer &) = delete;
    USBPrintServer &operator=(const USBPrintServer &) = delete;

    /// Localized "USB Print Server".
    QString name() const override;
    QString serverName() const override;
    /// Stores the name and sends it in a `nameChange` frame to every connected device.
    void setServerName(const QString &serverName) override;
    bool isStarted() const override;
    /// Starts observing the hub's device notifications. Never fails.
    [[nodiscard]] std::optional<::Error> start() override;
    void setPrintRequestHandler(PrintRequestHandler handler) override;
    /// Stops observing, closes every channel, and keeps the set of attached devices.
    void stop();

    Lockable &synchronizeLock() const override;
    quint16 port() const;
    const std::shared_ptr<USBPrintServerInfo> &info() const;
    const std::shared_ptr<USBPrintServerChannelDelegate> &channelDelegate() const;

    /// Devices reported attached and not since detached.
    std::set<quint32> attachedDeviceIDs() const;
    /// Devices whose channel is still connecting.
    std::vector<quint32> connectingDeviceIDs() const;
    /// Devices with an open channel.
    std::vector<quint32> connectedDeviceIDs() const;
    /// How many devices have an open channel.
    int connectedDeviceCount() const;
    /// Called on the main thread with the new count whenever connectedDeviceCount changes (replaces any
    /// earlier handler; an empty function removes it). Not called once the server is destroyed.
    void setConnectedDeviceCountChangedHandler(std::function<void(int count)> handler);

    struct Private;

private:
    std::shared_ptr<Private> d;
};
