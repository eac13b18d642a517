#include "usbprintrequestmessagehandler.h"

#include "imagedecoder.h"
#include "printservererror.h"
#include "requestrefusal.h"
#include "usbchannel.h"
#include "usbjsonprintrequest.h"
#include "usblog.h"

#include <utility>

USBPrintRequestMessageHandler::USBPrintRequestMessageHandler(Executor executor,
    std::shared_ptr<const Serializer> serializer, std::shared_ptr<const Deserializer> deserializer,
    std::shared_ptr<RequestLedger> ledger)
    : USBPrintServerBaseMessageHandler(std::move(executor), std::move(serializer), std::move(deserializer))
    , m_ledger(ledger ? std::move(ledger) : std::make_shared<RequestLedger>())
    , m_printQueue(std::make_unique<OperationQueue>(QStringLiteral("USB Print Requests"), kPrintConcurrency))
{ }

USBPrintRequestMessageHandler::~USBPrintRequestMessageHandler() = default;

std::shared_ptr<RequestLedger::Entry> USBPrintRequestMessageHandler::beginEntry(
    const std::shared_ptr<USBChannel> &channel, quint32 tag)
{
    return m_ledger->begin(RequestTransport::usb,
        [weakChannel = std::weak_ptr<USBChannel>(channel), tag, serializer = serializer()] {
            if (const std::shared_ptr<USBChannel> channel = weakChannel.lock()) {
                sendMessage(channel,
                    USBPrintServer::Error::printerError(PrintServerError::unknownPrintError()),
                    USBPrintServer::USBFrameType::error, tag, *serializer);
            }
        });
}

void USBPrintRequestMessageHandler::frameBegan(const std::shared_ptr<USBChannel> &channel, quint32 tag)
{
    std::shared_ptr<RequestLedger::Entry> entry = beginEntry(channel, tag);
    if (!entry) {
        // The relay is ending: the frame is answered once it is whole.
        return;
    }
    // A frame of the same tag that never came whole ends here, outside the lock.
    std::shared_ptr<RequestLedger::Entry> replaced;
    std::lock_guard guard(m_mutex);
    replaced = std::exchange(m_beganFrames[{ channel.get(), tag }], std::move(entry));
}

void USBPrintRequestMessageHandler::channelEnded(const std::shared_ptr<USBChannel> &channel)
{
    // Declared before the lock: the entries end once it is released.
    std::vector<std::shared_ptr<RequestLedger::Entry>> ended;
    std::lock_guard guard(m_mutex);
    for (auto it = m_beganFrames.begin(); it != m_beganFrames.end();) {
        if (it->first.first == channel.get()) {
            ended.push_back(std::move(it->second));
            it = m_beganFrames.erase(it);
        } else {
            ++it;
        }
    }
}

std::shared_ptr<RequestLedger::Entry> USBPrintRequestMessageHandler::takeEntry(
    const std::shared_ptr<USBChannel> &channel, quint32 tag)
{
    {
        std::lock_guard guard(m_mutex);
        if (const auto found = m_beganFrames.find({ channel.get(), tag }); found != m_beganFrames.end()) {
            std::shared_ptr<RequestLedger::Entry> entry = std::move(found->second);
            m_beganFrames.erase(found);
            return entry;
        }
    }
    return beginEntry(channel, tag);
}

std::optional<PrintRequestHandler> USBPrintRequestMessageHandler::handlerClosure() const
{
    std::lock_guard guard(m_mutex);
    return m_handlerClosure;
}

void USBPrintRequestMessageHandler::setHandlerClosure(std::optional<PrintRequestHandler> handlerClosure)
{
    std::optional<PrintRequestHandler> previous;
    {
        std::lock_guard guard(m_mutex);
        previous = std::exchange(m_handlerClosure, std::move(handlerClosure));
    }
    // `previous` is released here, outside the lock, in case its captures do work when they go.
}

USBPrintRequestMessageHandler::Slot::Slot(
    std::shared_ptr<RequestsInFlight> requests, std::shared_ptr<USBChannel> channel)
    : m_requests(std::move(requests))
    , m_channel(std::move(channel))
{ }

USBPrintRequestMessageHandler::Slot::~Slot()
{
    release();
}

void USBPrintRequestMessageHandler::Slot::release()
{
    if (const std::shared_ptr<USBChannel> channel = std::exchange(m_channel, nullptr)) {
        m_requests->ended(channel);
    }
}

// The channel is paused and resumed under this lock, so that a pause and a resume meant for counts that
// changed in between can never arrive the other way round. The channel never calls out under its own lock.
std::shared_ptr<USBPrintRequestMessageHandler::Slot> USBPrintRequestMessageHandler::RequestsInFlight::began(
    const std::shared_ptr<USBChannel> &channel)
{
    std::lock_guard guard(m_mutex);
    if (++m_counts[channel.get()] == kMaxRequestsInFlight) {
        channel->setReadingPaused(true);
    }
    return std::make_shared<Slot>(shared_from_this(), channel);
}

void USBPrintRequestMessageHandler::RequestsInFlight::ended(const std::shared_ptr<USBChannel> &channel)
{
    std::lock_guard guard(m_mutex);
    const auto found = m_counts.find(channel.get());
    if (found == m_counts.end()) {
        return;
    }
    if (found->second-- == kMaxRequestsInFlight) {
        channel->setReadingPaused(false);
    }
    if (found->second <= 0) {
        m_counts.erase(found);
    }
}

void USBPrintRequestMessageHandler::handleFrame(const std::shared_ptr<USBChannel> &channel,
    USBPrintServer::USBFrameType frameType, quint32 tag, const std::optional<QByteArray> &payload)
{
    using FrameType = USBPrintServer::USBFrameType;
    using ServerError = USBPrintServer::Error;

    const std::shared_ptr<RequestLedger::Entry> entry = takeEntry(channel, tag);
    if (!entry) {
        // The relay is ending and takes nothing more on.
        sendMessage(channel, ServerError::printerError(PrintServerError::unknownPrintError()),
            FrameType::error, tag, *serializer());
        return;
    }
    const auto replyOnce
        = [channel, tag, entry](const USBJSONEncodable &message, const Serializer &serializer) {
              if (entry->claimReply()) {
                  entry->setStage(RequestLedger::Stage::answering);
                  sendMessage(channel, message, FrameType::error, tag, serializer);
              }
          };
    // Captured now: a later replacement does not affect this request.
    const std::optional<PrintRequestHandler> handler = handlerClosure();
    if (frameType != FrameType::printRequest || !handler || !*handler) {
        replyOnce(ServerError::internalError(), *serializer());
        return;
    }
    if (!payload) {
        // Error message generated by the USB printer when requested to print an image without sending any
        // data
        const QString noData = QStringLiteral("No print data was received.");
        RequestRefusal::report(RequestRefusal::of(RequestTransport::usb, RequestRefusal::Reason::notJSON));
        replyOnce(ServerError::invalidMessage(noData), *serializer());
        return;
    }

    const std::shared_ptr<Slot> slot = m_requestsInFlight->began(channel);
    // The reply, once: on the server's executor, whichever thread ends the print.
    const auto reply = [channel, tag, entry, slot, serializer = serializer()](const VoidTask &task) {
        slot->release();
        if (!entry->claimReply()) {
            return;
        }
        entry->setStage(RequestLedger::Stage::answering);
        if (task.isFailed()) {
            sendMessage(channel, ServerError::converting(task.error()), FrameType::error, tag, *serializer);
        } else {
            channel->sendFrame(quint32(FrameType::printSuccess), tag, std::nullopt);
        }
    };
    const Executor replies = executor();
    m_printQueue->executor().execute(
        [entry, payload = *payload, device = QByteArray("usb:" + channel->userInfo().toString().toUtf8()),
            deserializer = deserializer(), print = *handler, reply, replies] {
            // An app that gave up waiting sends the same frame again: it joins the print under way.
            if (std::optional<VoidTask> first = entry->joinIdentical(device, QByteArray(), payload)) {
                qCInfo(lcUsb) << "A request like one under way joins it instead of printing the photo again";
                first->continueWith(replies, reply);
                return;
            }
            const auto settled = [&entry, &reply, &replies](const VoidTask &outcome) {
                entry->settle(outcome);
                outcome.continueWith(replies, reply);
            };
            // The payload is read in place; it stays alive in this closure until decoding ends.
            Result<QJsonValue, ::Error> value = deserializer->deserializeValue(QByteArrayView(payload));
            if (!value.hasValue()) {
                RequestRefusal::report(
                    RequestRefusal::of(RequestTransport::usb, RequestRefusal::Reason::notJSON));
                settled(VoidTask::failed(value.error()));
                return;
            }
            entry->setStage(RequestLedger::Stage::waitingForDecoder);
            const ImageDecoder decoder([&entry] { return entry->anyoneWaiting(); },
                [&entry] { entry->setStage(RequestLedger::Stage::decoding); });
            RequestRefusal refusal;
            Result<USBJSONPrintRequest, ::Error> request
                = USBJSONPrintRequest::decode(std::move(value.value()), &refusal, decoder);
            if (!request.hasValue()) {
                if (!decoder.wasGivenUp()) {
                    RequestRefusal::report(refusal);
                }
                settled(VoidTask::failed(request.error()));
                return;
            }
            entry->setStage(RequestLedger::Stage::printing);
            PrintRequest printRequest = request.value().printRequest();
            request = Result<USBJSONPrintRequest, ::Error>(::Error());
            // Weakly: what the print keeps of the request must not keep it counted as under way.
            printRequest.setClientWaiting([weak = std::weak_ptr<RequestLedger::Entry>(entry)] {
                const std::shared_ptr<RequestLedger::Entry> held = weak.lock();
                return held && held->anyoneWaiting();
            });
            const PrintRequest kept = printRequest.described();
            std::optional<VoidTask> task = print(std::move(printRequest));
            if (task && task->isFailed()) {
                if (const std::optional<RequestRefusal> refused
                    = RequestRefusal::fromHandlerOutcome(kept, task)) {
                    RequestRefusal::report(*refused);
                }
            }
            settled(task ? *task : VoidTask::failed(ServerError::internalError().toError()));
        });
}
