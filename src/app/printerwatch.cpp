/*
 * Turns each health report of the printer monitor into a status, sheet counts, log lines and
 * signals. onHealthChanged() is the centre: it updates the shared PrinterAvailability first, then
 * the supplies, and tells listeners last. The transports' threads touch only PrinterAvailability,
 * whose mutex guards its fields; the rest belongs to the main thread. A timer separately resumes
 * printers that their own errors stopped.
 */
#include "printerwatch.h"

#include "applog.h"
#include "executor.h"
#include "printermonitor.h"
#include "printerror.h"
#include "userprefs.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

/// Conditions in which the scheduler holds prints back until someone steps in.
bool holdsPrintsBack(PrinterCondition condition)
{
    return condition == PrinterCondition::stoppedByPrinterError
        || condition == PrinterCondition::pausedByOperator || condition == PrinterCondition::notAccepting;
}

} // namespace

std::optional<Error> PrinterAvailability::refusal(const QString &queue) const
{
    std::lock_guard guard(m_mutex);
    const auto it = m_statuses.constFind(queue);
    // A queue without a status is let through, as is one that cannot print for a reason outside
    // holdsPrintsBack(): only a known stop refuses a print.
    if (m_acceptWhileStopped || it == m_statuses.cend() || it->canPrint || !holdsPrintsBack(it->condition)) {
        return std::nullopt;
    }
    if (!it->appReason.isEmpty()) {
        return PrintError::printerUnavailable(it->appReason, it->reason);
    }
    //: Told when a print is refused because the printer is stopped for no stated reason (the app hears it in
    //: English)
    const char *const stopped = QT_TRANSLATE_NOOP("PrinterWatch", "The printer has stopped.");
    // The macro only marks the text for translation, so the app gets the literal as written and
    // the operator its translation.
    return PrintError::printerUnavailable(
        QString::fromLatin1(stopped), QCoreApplication::translate("PrinterWatch", stopped));
}

void PrinterAvailability::setStatus(const QString &queue, const PrinterStatus &status)
{
    std::lock_guard guard(m_mutex);
    m_statuses.insert(queue, status);
}

void PrinterAvailability::retainOnly(const QStringList &queues)
{
    std::lock_guard guard(m_mutex);
    for (auto it = m_statuses.begin(); it != m_statuses.end();) {
        // erase() returns the next entry, which keeps the iterator valid while entries are
        // removed.
        it = queues.contains(it.key()) ? std::next(it) : m_statuses.erase(it);
    }
}

void PrinterAvailability::setAcceptWhileStopped(bool on)
{
    std::lock_guard guard(m_mutex);
    m_acceptWhileStopped = on;
}

PrinterWatch::PrinterWatch(PrinterMonitor *monitor, UserPrefs &prefs, QObject *parent)
    : QObject(parent)
    , m_monitor(monitor)
    , m_prefs(prefs)
    , m_supplies(prefs.printerSupplies())
{
    // Copied before the object can be used, so the first request is already judged by the stored
    // preference.
    m_availability->setAcceptWhileStopped(m_prefs.acceptPrintsWhileStopped());
    if (m_monitor) {
        connect(m_monitor, &PrinterMonitor::healthChanged, this, &PrinterWatch::onHealthChanged);
    }
    m_resumeTimer.setInterval(kResumeIntervalMs);
    connect(&m_resumeTimer, &QTimer::timeout, this, &PrinterWatch::resumeStoppedPrinters);
    // Runs whatever the preference says; resumeStoppedPrinters() reads it at each tick, so
    // switching it on takes effect within 30 seconds.
    m_resumeTimer.start();
}

PrinterWatch::~PrinterWatch() = default;

void PrinterWatch::setQueues(const QStringList &queues)
{
    QStringList wanted;
    for (const QString &queue : queues) {
        if (!queue.isEmpty() && !wanted.contains(queue)) {
            wanted << queue;
        }
    }
    // The comparison includes the order, so the same queues in another order are passed on again.
    if (wanted == m_queues) {
        return;
    }
    // Replaced before the monitor is told, because onHealthChanged() ignores queues that are not
    // in this list.
    m_queues = wanted;
    m_availability->retainOnly(m_queues);
    for (auto it = m_couldPrint.begin(); it != m_couldPrint.end();) {
        it = m_queues.contains(it.key()) ? std::next(it) : m_couldPrint.erase(it);
    }
    if (m_monitor) {
        m_monitor->setQueues(m_queues);
    }
}

PrinterHealth PrinterWatch::health(const QString &queue) const
{
    if (!m_monitor) {
        PrinterHealth unknown;
        unknown.queue = queue;
        return unknown;
    }
    return m_monitor->health(queue);
}

PrinterStatus PrinterWatch::status(const QString &queue) const
{
    return printerStatus(health(queue));
}

void PrinterWatch::onHealthChanged(const QString &queue)
{
    // A report for a queue no longer watched would put back the status that retainOnly() has
    // removed.
    if (!m_queues.contains(queue)) {
        return;
    }
    const PrinterHealth health = this->health(queue);
    const PrinterStatus now = printerStatus(health);
    m_availability->setStatus(queue, now);
    // The preferences are written only when a completed job changed a count, not at every report.
    if (m_supplies.jobsCompleted(queue, health.jobs.completedIds)) {
        m_prefs.setPrinterSupplies(m_supplies.toJson());
    }
    warnOnceWhenLow(queue);
    // The same test as in refusal(), without the operator's preference: a printer that merely
    // cannot be judged does not count as stopped.
    const bool canPrint = now.canPrint || !holdsPrintsBack(now.condition);
    // A queue not seen before counts as able to print, so one already stopped at its first report
    // is announced. After that only changes are: stopped, stopped, printing gives one warning and
    // one "prints again".
    const bool couldPrint = m_couldPrint.value(queue, true);
    m_couldPrint.insert(queue, canPrint);
    if (couldPrint && !canPrint) {
        qCWarning(lcApp).noquote() << QStringLiteral("Printer \"%1\" stopped: %2").arg(queue, now.reason);
        Q_EMIT printerStopped(queue, now.reason);
    } else if (!couldPrint && canPrint) {
        qCInfo(lcApp).noquote() << QStringLiteral("Printer \"%1\" prints again").arg(queue);
    }
    Q_EMIT statusChanged(queue);
}

void PrinterWatch::setLoaded(const QString &queue, int sheets)
{
    m_supplies.setLoaded(queue, sheets);
    suppliesChanged(queue);
}

void PrinterWatch::jobSpooled(const QString &queue, int jobId, int sheets)
{
    // The last known completed ids go along, since no later report need come for a job that is
    // already done. The result is not used: the new pending job must be stored even when no count
    // changed.
    m_supplies.jobSpooled(queue, jobId, sheets, health(queue).jobs.completedIds);
    suppliesChanged(queue);
}

bool PrinterWatch::suppliesLow(const QString &queue) const
{
    const PrinterHealth health = this->health(queue);
    // -1 means no level found yet, and negative levels are skipped: 40, -2 and 8 give 8, which is
    // low. Only when no marker has a usable level does the sheet count decide: 70 left of 700 is
    // low, 71 is not.
    int lowestLevel = -1;
    for (const PrinterMarker &marker : health.markers) {
        if (marker.level >= 0 && (lowestLevel < 0 || marker.level < lowestLevel)) {
            lowestLevel = marker.level;
        }
    }
    return lowestLevel >= 0 ? lowestLevel <= 10 : m_supplies.supply(queue).isLow();
}

void PrinterWatch::warnOnceWhenLow(const QString &queue)
{
    const bool low = suppliesLow(queue);
    if (low && !m_wasLow.value(queue, false)) {
        Q_EMIT suppliesRunningLow(queue);
    }
    // Remembered also when not low, so that a refill arms the warning for the next time.
    m_wasLow.insert(queue, low);
}

void PrinterWatch::suppliesChanged(const QString &queue)
{
    m_prefs.setPrinterSupplies(m_supplies.toJson());
    warnOnceWhenLow(queue);
    Q_EMIT statusChanged(queue);
}

void PrinterWatch::resume(const QString &queue)
{
    if (!m_monitor) {
        return;
    }
    // The answer comes later, on the main thread, when this object may be gone; the weak pointer
    // is checked before anything is emitted.
    m_monitor->resumeQueue(queue).continueWith(
        Executor::mainThread(), [weak = QPointer(this), queue](const Task<Nothing> &task) {
            if (!weak) {
                return;
            }
            if (task.isFailed()) {
                const QString description = task.error()->localizedDescription();
                qCWarning(lcApp).noquote()
                    << QStringLiteral("Printer \"%1\" could not be resumed: %2").arg(queue, description);
                Q_EMIT weak->resumeFailed(queue, description);
            } else {
                qCInfo(lcApp).noquote() << QStringLiteral("Printer \"%1\" resumed").arg(queue);
                Q_EMIT weak->resumed(queue);
            }
        });
}

void PrinterWatch::resumeStoppedPrinters()
{
    if (!m_prefs.resumeAutomatically()) {
        return;
    }
    // Only what a printer's own error stopped: an operator's pause stays until the operator lifts it. A
    // printer still out of paper simply stops again.
    for (const QString &queue : std::as_const(m_queues)) {
        const PrinterHealth health = this->health(queue);
        // A plain queue is judged by its own status; a class is judged member by member, and the
        // member's queue is resumed, not the class.
        if (!health.isClass) {
            if (printerStatus(health).stoppedByPrinterError()) {
                resume(queue);
            }
            continue;
        }
        // Each printer of a class that its own error stopped comes back (the class may print on the others
        // meanwhile); one an operator paused beside it stays paused.
        for (const PrinterHealth &member : health.members) {
            if (printerStatus(member).stoppedByPrinterError()) {
                resume(member.queue);
            }
        }
    }
}

bool PrinterWatch::acceptPrintsWhileStopped() const
{
    return m_prefs.acceptPrintsWhileStopped();
}

void PrinterWatch::setAcceptPrintsWhileStopped(bool on)
{
    m_prefs.setAcceptPrintsWhileStopped(on);
    // The transports' threads read this copy under the mutex instead of the preferences; without
    // it a change would not reach refusal() until the next launch.
    m_availability->setAcceptWhileStopped(on);
}

bool PrinterWatch::resumeAutomatically() const
{
    return m_prefs.resumeAutomatically();
}

void PrinterWatch::setResumeAutomatically(bool on)
{
    m_prefs.setResumeAutomatically(on);
}
