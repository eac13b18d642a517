/*
 * Keeps a register of the requests in progress, each an Entry that begin() adds and its destructor
 * removes. A request identical to one not yet settled gets that one's task from joinIdentical(),
 * and settle() completes the task for all that joined. For an orderly end, stopAccepting() closes
 * the register, answerAbandoned() and answerRemaining() cut entries short, and whenIdle() reports
 * when the last is gone. Where both locks are needed, the shared mutex is taken before an entry's
 * own, and callbacks run with neither held.
 */
#include "requestledger.h"

#include "executor.h"
#include "printservererror.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

// Owned jointly by the ledger and its entries, so an entry that outlasts the ledger can still
// remove itself.
struct RequestLedger::Entry::Shared
{
    std::mutex mutex;
    bool accepting = true;
    // Weak, so that being listed does not keep an entry alive; the raw key lets a destructor find
    // its own place when the weak pointer has already expired.
    std::map<Entry *, std::weak_ptr<Entry>> entries;
    std::function<void()> whenIdle;
};

RequestLedger::Entry::Entry(
    std::shared_ptr<Shared> shared, RequestTransport transport, std::function<void()> answerNow)
    : m_shared(std::move(shared))
    , m_transport(transport)
    , m_answerNow(std::move(answerNow))
{ }

RequestLedger::Entry::~Entry()
{
    std::function<void()> idle;
    std::optional<TaskCompletionSource<Nothing>> outcome;
    {
        std::lock_guard guard(m_shared->mutex);
        m_shared->entries.erase(this);
        // The last entry to go takes the callback out, so it runs once, on the thread that dropped
        // that entry.
        if (m_shared->entries.empty()) {
            idle = std::exchange(m_shared->whenIdle, {});
        }
        std::lock_guard own(m_mutex);
        m_joinable = false;
        outcome = std::move(m_outcome);
    }
    if (outcome) {
        // Those that joined must not wait for ever; a request that settles never gets here with them.
        outcome->setError(PrintServerError::internalError());
    }
    if (idle) {
        idle();
    }
}

void RequestLedger::Entry::setClientWaiting(std::function<bool()> check)
{
    std::lock_guard guard(m_mutex);
    m_clientWaiting = std::move(check);
}

bool RequestLedger::Entry::appWaiting() const
{
    // An entry cut short counts as not waiting, even while its connection is still open.
    if (m_cutShort) {
        return false;
    }
    std::function<bool()> check;
    {
        std::lock_guard guard(m_mutex);
        // Copied so that the check runs unlocked; without a check the app counts as waiting.
        check = m_clientWaiting;
    }
    return !check || check();
}

bool RequestLedger::Entry::anyoneWaiting() const
{
    // Tested here as well as in appWaiting(), or an entry cut short would still go on to ask those
    // that joined it.
    if (m_cutShort) {
        return false;
    }
    if (appWaiting()) {
        return true;
    }
    std::vector<std::weak_ptr<Entry>> joined;
    {
        std::lock_guard guard(m_mutex);
        // Walked as a copy without the lock: lock() below may briefly make this thread an entry's
        // last owner, and that entry's destructor takes the shared mutex.
        joined = m_joined;
    }
    // Weakly: a request that joined and has had its answer no longer waits, and its connection may be gone.
    return std::any_of(joined.begin(), joined.end(), [](const std::weak_ptr<Entry> &weak) {
        const std::shared_ptr<Entry> entry = weak.lock();
        return entry && entry->appWaiting();
    });
}

std::optional<VoidTask> RequestLedger::Entry::joinIdentical(
    const QByteArray &client, const QByteArray &fields, const QByteArray &photo)
{
    // Held from the search to the registration below, so that of two identical requests arriving
    // together one registers and the other finds it.
    std::lock_guard guard(m_shared->mutex);
    // The raw pointers are valid here: a destructor must take the shared mutex to remove its entry
    // before the members go.
    for (const auto &[entry, weak] : m_shared->entries) {
        if (entry == this) {
            continue;
        }
        std::lock_guard other(entry->m_mutex);
        // Sizes first: the photos are compared byte for byte only when everything else matches.
        if (entry->m_joinable && entry->m_outcome && entry->m_photo.size() == photo.size()
            && entry->m_client == client && entry->m_fields == fields && entry->m_photo == photo) {
            entry->m_joined.push_back(m_shared->entries.at(this));
            return entry->m_outcome->task();
        }
    }
    // No match: this entry becomes the one that later identical requests join, and nullopt tells
    // the caller to handle the request itself.
    std::lock_guard own(m_mutex);
    m_client = client;
    m_fields = fields;
    m_photo = photo;
    m_joinable = true;
    m_outcome.emplace();
    return std::nullopt;
}

void RequestLedger::Entry::settle(const VoidTask &outcome)
{
    if (!outcome.isFinished()) {
        // Still printing: identical requests go on joining it until it ends, and the entry lasts until then.
        std::shared_ptr<Entry> self;
        {
            std::lock_guard guard(m_shared->mutex);
            if (const auto found = m_shared->entries.find(this); found != m_shared->entries.end()) {
                self = found->second.lock();
            }
        }
        if (self) {
            // The captured reference keeps the entry registered and counted until the task ends;
            // settle() then runs again with a finished outcome.
            outcome.continueWith(
                Executor::defaultExecutor(), [self](const VoidTask &ended) { self->settle(ended); });
        }
        return;
    }
    std::optional<TaskCompletionSource<Nothing>> source;
    {
        std::lock_guard guard(m_shared->mutex);
        std::lock_guard own(m_mutex);
        m_joinable = false;
        // The photo's bytes are not needed for matching any more, while the entry may live on
        // until its answer is sent.
        m_fields = QByteArray();
        m_photo = QByteArray();
        source = std::move(m_outcome);
        // A moved-from optional still has a value; the reset makes a second settle() stop at the
        // test below.
        m_outcome.reset();
    }
    // Also the way out for an entry that joined another, since it never had an outcome of its own.
    if (!source) {
        return;
    }
    if (outcome.isFailed()) {
        source->setError(*outcome.error());
    } else if (outcome.isCancelled()) {
        source->setCancelled();
    } else {
        source->setResult(Nothing {});
    }
}

RequestLedger::RequestLedger()
    : m_shared(std::make_shared<Entry::Shared>())
{ }

RequestLedger::~RequestLedger() = default;

std::shared_ptr<RequestLedger::Entry> RequestLedger::begin(
    RequestTransport transport, std::function<void()> answerNow)
{
    // One lock covers the test and the insertion, so no entry can be added once stopAccepting()
    // has returned.
    std::lock_guard guard(m_shared->mutex);
    if (!m_shared->accepting) {
        return nullptr;
    }
    std::shared_ptr<Entry> entry(new Entry(m_shared, transport, std::move(answerNow)));
    m_shared->entries.emplace(entry.get(), entry);
    return entry;
}

void RequestLedger::stopAccepting()
{
    std::lock_guard guard(m_shared->mutex);
    m_shared->accepting = false;
}

bool RequestLedger::isAccepting() const
{
    std::lock_guard guard(m_shared->mutex);
    return m_shared->accepting;
}

int RequestLedger::count() const
{
    std::lock_guard guard(m_shared->mutex);
    return int(m_shared->entries.size());
}

std::array<int, RequestLedger::kStageCount> RequestLedger::countByStage() const
{
    std::array<int, kStageCount> counts {};
    std::lock_guard guard(m_shared->mutex);
    for (const auto &[entry, weak] : m_shared->entries) {
        ++counts[std::size_t(entry->stage())];
    }
    return counts;
}

void RequestLedger::whenIdle(std::function<void()> idle)
{
    {
        std::lock_guard guard(m_shared->mutex);
        // With entries left, the callback waits for the last destructor and replaces any earlier
        // one; otherwise it runs at once on the calling thread.
        if (!m_shared->entries.empty()) {
            m_shared->whenIdle = std::move(idle);
            return;
        }
        m_shared->whenIdle = {};
    }
    if (idle) {
        idle();
    }
}

int RequestLedger::answerRemaining()
{
    return answer([](const Entry &) { return true; });
}

int RequestLedger::answerAbandoned()
{
    // An entry whose own app has gone is kept while a request that joined it still waits for the
    // shared outcome.
    return answer([](const Entry &entry) { return !entry.anyoneWaiting(); });
}

int RequestLedger::answer(const std::function<bool(const Entry &)> &which)
{
    std::vector<std::shared_ptr<Entry>> entries;
    {
        std::lock_guard guard(m_shared->mutex);
        for (const auto &[entry, weak] : m_shared->entries) {
            // Strong references keep the entries alive once the lock is released; one already
            // being destroyed yields null and is skipped.
            if (std::shared_ptr<Entry> held = weak.lock()) {
                entries.push_back(std::move(held));
            }
        }
    }
    // Asked outside the lock: a transport's check may take a moment.
    int answered = 0;
    for (const std::shared_ptr<Entry> &entry : entries) {
        if (!which(*entry)) {
            continue;
        }
        // Set even when the reply turns out to be claimed already, so the entry stops counting as
        // waiting either way.
        entry->m_cutShort = true;
        // Only a successful claim is counted and answered: with three entries chosen and one
        // already claimed, the result is 2.
        if (entry->claimReply()) {
            ++answered;
            if (entry->m_answerNow) {
                entry->m_answerNow();
            }
        }
    }
    // The entries end here, outside the lock, unless their transports still hold them.
    entries.clear();
    return answered;
}

const char *RequestLedger::stageName(Stage stage)
{
    switch (stage) {
    case Stage::receiving:
        return "receiving";
    case Stage::waitingForDecoder:
        return "waiting for a decoder";
    case Stage::decoding:
        return "decoding";
    case Stage::printing:
        return "printing";
    case Stage::answering:
        return "answering";
    }
    return "?";
}
