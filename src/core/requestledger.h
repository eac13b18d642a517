#pragma once

#include "printrequest.h"
#include "task.h"

#include <QByteArray>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

/// Every print request the transports have begun to receive and not yet answered, from its first byte (an
/// HTTP request's head, a USB frame's header) to its reply. An orderly end asks it whether anything is still
/// under way, and answers what is left once its time is up; identical requests join here before their photo
/// is decoded.
///
/// Threads: any. One per relay, shared by its transports (AppDependencies); a transport made on its own
/// (tests) has one of its own.
class RequestLedger
{
public:
    /// Where a request is: each stage follows the one before, though a request may skip some.
    enum class Stage
    {
        receiving,
        waitingForDecoder,
        decoding,
        printing,
        answering,
    };
    static constexpr int kStageCount = 5;

    /// One request under way: begun by its transport, ended when the last holder lets go, which the transport
    /// does once its reply is written (or its client is gone).
    class Entry
    {
    public:
        ~Entry();
        Entry(const Entry &) = delete;
        Entry &operator=(const Entry &) = delete;

        RequestTransport transport() const { return m_transport; }
        Stage stage() const { return m_stage; }
        void setStage(Stage stage) { m_stage = stage; }

        /// Claims the one reply the request gets: true for the first caller only. A transport replies only
        /// after this said true; the orderly end claims it too before it answers in the transport's place.
        bool claimReply() { return !m_replyClaimed.exchange(true); }
        /// Whether the orderly end has answered the request already: its work goes on for nobody.
        bool isCutShort() const { return m_cutShort; }

        /// How the transport tells whether the request's app still waits; null: it cannot tell. Any thread
        /// may ask it, also while the transport does.
        void setClientWaiting(std::function<bool()> check);
        /// Whether anyone waits for this request's outcome: its own app or one whose identical request joined
        /// it, and not after the orderly end has answered it. Any thread.
        bool anyoneWaiting() const;

        /// Identical requests (same client, same fields, same photo) in flight at once are one app's retry:
        /// the first is printed, the others have its outcome. Returns nothing when this request is the first
        /// (print it, then settle()), or the first one's outcome to reply with. `client` names the app's
        /// address or device, `fields` the request's other fields, `photo` its photo's bytes (kept shared,
        /// not copied). While a request that joined waits, the first one is still wanted (anyoneWaiting).
        std::optional<VoidTask> joinIdentical(
            const QByteArray &client, const QByteArray &fields, const QByteArray &photo);
        /// The outcome of a request that others may have joined: they get it too, once it ends (the entry
        /// lasts until then). A request that ends without settling fails those that joined it.
        void settle(const VoidTask &outcome);

    private:
        friend class RequestLedger;
        struct Shared;
        /// Whether this request's own app waits, and the orderly end has not answered it.
        bool appWaiting() const;
        Entry(std::shared_ptr<Shared> shared, RequestTransport transport, std::function<void()> answerNow);

        std::shared_ptr<Shared> m_shared;
        const RequestTransport m_transport;
        std::function<void()> m_answerNow;
        std::atomic<Stage> m_stage = Stage::receiving;
        std::atomic<bool> m_replyClaimed = false;
        std::atomic<bool> m_cutShort = false;

        mutable std::mutex m_mutex;
        std::function<bool()> m_clientWaiting;
        QByteArray m_client;
        QByteArray m_fields;
        QByteArray m_photo;
        bool m_joinable = false;
        std::optional<TaskCompletionSource<Nothing>> m_outcome;
        std::vector<std::weak_ptr<Entry>> m_joined;
    };

    RequestLedger();
    ~RequestLedger();
    RequestLedger(const RequestLedger &) = delete;
    RequestLedger &operator=(const RequestLedger &) = delete;

    /// Counts a request from now on. `answerNow` replies in the transport's place with its unknown-error
    /// reply (any thread; called at most once, only by answerRemaining()). Nothing once the ledger no longer
    /// accepts requests: the transport answers with its unknown-error reply at once.
    std::shared_ptr<Entry> begin(RequestTransport transport, std::function<void()> answerNow);

    /// Later requests are turned away (see begin); those under way go on.
    void stopAccepting();
    bool isAccepting() const;

    /// Requests under way, in all and by stage.
    int count() const;
    std::array<int, kStageCount> countByStage() const;
    /// Runs `idle` once nothing is under way: at once (here) when nothing is, else on the thread that ends
    /// the last request. Replaces an earlier one not yet run.
    void whenIdle(std::function<void()> idle);

    /// Answers every request still under way with its transport's unknown-error reply, and marks it cut
    /// short, so that its work stops at its next wait. Returns how many were answered so.
    int answerRemaining();
    /// Answers every request that nobody waits for any more (see Entry::anyoneWaiting) the same way, so that
    /// an app that left, whatever its transport could not see of it, holds up no orderly end. Asks each app's
    /// transport: call it off the main thread. Returns how many were answered so.
    int answerAbandoned();

    /// The stage's name for the log.
    static const char *stageName(Stage stage);

private:
    int answer(const std::function<bool(const Entry &)> &which);

    std::shared_ptr<Entry::Shared> m_shared;
};
