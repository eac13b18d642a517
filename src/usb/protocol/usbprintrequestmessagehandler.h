#pragma once

#include "printserver.h"
#include "requestledger.h"
#include "usbprintserverbasemessagehandler.h"

#include <map>

#include <memory>
#include <mutex>
#include <unordered_map>

/// Serves print-request frames: counts each in the relay's RequestLedger from its header on, decodes the
/// payload and hands the PrintRequest to the installed handler on a queue of its own (kPrintConcurrency at
/// once: prints that wait for the print system never hold up the handshakes and replies on the server's
/// executor), and replies under the frame's tag with `printSuccess` or an `error` frame once the handler's
/// task has ended. Identical frames of one device in flight at once are one request (see
/// RequestLedger::Entry::joinIdentical). Once a device has kMaxRequestsInFlight requests in the works, its
/// channel reads nothing more from it until one of them ends, so that a device cannot pile up photos in
/// memory faster than they print. Any thread; the handler closure is replaced and read whole under its own
/// lock.
class USBPrintRequestMessageHandler final : public USBPrintServerBaseMessageHandler
{
public:
    static constexpr int kMaxRequestsInFlight = 4;

    /// Print requests decoded and printed at once, of all devices.
    static constexpr int kPrintConcurrency = 64;

    USBPrintRequestMessageHandler(Executor executor, std::shared_ptr<const Serializer> serializer,
        std::shared_ptr<const Deserializer> deserializer, std::shared_ptr<RequestLedger> ledger);
    ~USBPrintRequestMessageHandler() override;

    /// A print-request frame's header has arrived: the request counts from now on. The channel's thread.
    void frameBegan(const std::shared_ptr<USBChannel> &channel, quint32 tag);
    /// The channel ended: requests whose frames never came whole count no longer.
    void channelEnded(const std::shared_ptr<USBChannel> &channel);

    /// The installed print-request handler; empty until the server installs one.
    std::optional<PrintRequestHandler> handlerClosure() const;
    void setHandlerClosure(std::optional<PrintRequestHandler> handlerClosure);

    void handleFrame(const std::shared_ptr<USBChannel> &channel, USBPrintServer::USBFrameType frameType,
        quint32 tag, const std::optional<QByteArray> &payload) override;

private:
    class RequestsInFlight;

    /// One counted request of a channel, until released at its reply or, should the reply never come (its
    /// task dropped unfinished), until it goes.
    class Slot
    {
    public:
        Slot(std::shared_ptr<RequestsInFlight> requests, std::shared_ptr<USBChannel> channel);
        ~Slot();
        Slot(const Slot &) = delete;
        Slot &operator=(const Slot &) = delete;
        void release();

    private:
        std::shared_ptr<RequestsInFlight> m_requests;
        std::shared_ptr<USBChannel> m_channel;
    };

    /// How many requests each channel has in the works; shared with the replies still to come, which may
    /// outlive this handler. Pauses a channel's reading at the limit and resumes it below.
    class RequestsInFlight : public std::enable_shared_from_this<RequestsInFlight>
    {
    public:
        /// Counts one request of `channel` while the returned slot lasts.
        std::shared_ptr<Slot> began(const std::shared_ptr<USBChannel> &channel);
        void ended(const std::shared_ptr<USBChannel> &channel);

    private:
        std::mutex m_mutex;
        std::unordered_map<const USBChannel *, int> m_counts;
    };

    /// The entry of a frame that began on `channel` under `tag`, taken out; or a new one.
    std::shared_ptr<RequestLedger::Entry> takeEntry(const std::shared_ptr<USBChannel> &channel, quint32 tag);
    std::shared_ptr<RequestLedger::Entry> beginEntry(const std::shared_ptr<USBChannel> &channel, quint32 tag);

    mutable std::mutex m_mutex;
    std::optional<PrintRequestHandler> m_handlerClosure;
    const std::shared_ptr<RequestLedger> m_ledger;
    std::map<std::pair<const USBChannel *, quint32>, std::shared_ptr<RequestLedger::Entry>> m_beganFrames;
    std::unique_ptr<OperationQueue> m_printQueue;
    const std::shared_ptr<RequestsInFlight> m_requestsInFlight = std::make_shared<RequestsInFlight>();
};
