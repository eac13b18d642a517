#pragma once

#include "error.h"
#include "printerhealth.h"
#include "printerstatus.h"
#include "printersupplies.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <mutex>
#include <optional>

class PrinterMonitor;
class UserPrefs;

/// What the relay knows of the printers it prints on, for the transports' threads: whether a print to a queue
/// is refused now, and why. Any thread.
class PrinterAvailability
{
public:
    /// The reason a print to `queue` is refused now: the queue is stopped (by its printer or an operator),
    /// paused or not accepting, or every printer of the class is, and prints are not accepted while stopped.
    /// Nothing when it may print, also when the relay cannot tell (not read yet, no such queue, no scheduler:
    /// the print then fails or succeeds on its own).
    /// The error tells the apps in English and the operator in their language.
    std::optional<Error> refusal(const QString &queue) const;

    void setStatus(const QString &queue, const PrinterStatus &status);
    void retainOnly(const QStringList &queues);
    void setAcceptWhileStopped(bool on);

private:
    mutable std::mutex m_mutex;
    QHash<QString, PrinterStatus> m_statuses;
    bool m_acceptWhileStopped = false;
};

/// Watches the queues of the kinds of print through the printer monitor, keeps PrinterAvailability up to date
/// for the transports, resumes printers that stopped on an error of their own (every kResumeInterval while
/// the operator's "resume automatically" is on, or when the operator asks), and tells the window and the log.
/// Without a monitor (tests that print to fakes) it knows nothing and refuses nothing.
///
/// Main thread.
class PrinterWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int kResumeIntervalMs = 30000;

    PrinterWatch(PrinterMonitor *monitor, UserPrefs &prefs, QObject *parent = nullptr);
    ~PrinterWatch() override;

    const std::shared_ptr<PrinterAvailability> &availability() const { return m_availability; }

    /// The queues to watch (those of the kinds of print); duplicates and empty names are dropped.
    void setQueues(const QStringList &queues);
    QStringList queues() const { return m_queues; }
    bool hasMonitor() const { return m_monitor != nullptr; }

    /// The last health read of `queue`, and what it means.
    PrinterHealth health(const QString &queue) const;
    PrinterStatus status(const QString &queue) const;

    /// Resumes `queue` now, as the operator's "Resume printing" does; the outcome comes as resumed or
    /// resumeFailed.
    void resume(const QString &queue);

    /// The paper and ribbon left in `queue` as the relay counts it.
    PrinterSupply supply(const QString &queue) const { return m_supplies.supply(queue); }
    /// The operator loaded `sheets` into the printer of `queue` (0: count nothing); counting starts again.
    void setLoaded(const QString &queue, int sheets);
    /// The relay spooled job `jobId` of `sheets` sheets to `queue`; its sheets count once it completes.
    void jobSpooled(const QString &queue, int jobId, int sheets);
    /// Whether little is left in the printer of `queue`: the driver's lowest marker level at 10 % or less
    /// when it reports levels, else a tenth or less of the counted sheets.
    bool suppliesLow(const QString &queue) const;

    bool acceptPrintsWhileStopped() const;
    void setAcceptPrintsWhileStopped(bool on);
    bool resumeAutomatically() const;
    void setResumeAutomatically(bool on);

Q_SIGNALS:
    /// The health of a watched queue changed.
    void statusChanged(const QString &queue);
    /// A watched queue that could print cannot any more; `reason` in plain words.
    void printerStopped(const QString &queue, const QString &reason);
    void resumed(const QString &queue);
    /// Resuming failed; `description` says what the operator can do (join lpadmin, for one).
    void resumeFailed(const QString &queue, const QString &description);
    /// Little is left in the printer of `queue` (see suppliesLow); once each time it becomes so.
    void suppliesRunningLow(const QString &queue);

private:
    void onHealthChanged(const QString &queue);
    void resumeStoppedPrinters();
    /// Emits suppliesRunningLow when `queue` has just become low.
    void warnOnceWhenLow(const QString &queue);
    /// Stores the counts and tells whoever listens that `queue` changed, warning once when it runs low.
    void suppliesChanged(const QString &queue);

    PrinterMonitor *m_monitor;
    UserPrefs &m_prefs;
    std::shared_ptr<PrinterAvailability> m_availability = std::make_shared<PrinterAvailability>();
    QStringList m_queues;
    QHash<QString, bool> m_couldPrint;
    QTimer m_resumeTimer;
    PrinterSupplies m_supplies;
    QHash<QString, bool> m_wasLow;
};
