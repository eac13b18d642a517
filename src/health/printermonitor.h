#pragma once

#include "printerhealth.h"
#include "task.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <memory>

/// Watches the scheduler's queues the relay prints on and tells what each (and each printer of a class) is
/// doing: state, reasons, message, markers and the relay's jobs there.
///
/// Lives on the main thread; its calls to the scheduler run on a thread of its own, which the destructor
/// stops and joins. Changes arrive through an IPP pull subscription (ippget) polled about twice a second, so
/// a change at the printer is seen within a second or so. A scheduler that is down or restarting, or a queue
/// that is removed, is a health of its own (PrinterHealth::Availability); the monitor reconnects and
/// subscribes again by itself, waiting longer between attempts while the scheduler stays away.
class PrinterMonitor : public QObject
{
    Q_OBJECT

public:
    /// Codes of the errors of resumeQueue, in the domain kErrorDomain.
    enum class ResumeError
    {
        /// The scheduler refused: the user the relay runs as may not administer printers.
        notAllowed = 1,
        queueMissing = 2,
        schedulerUnreachable = 3,
        /// Any other refusal; the description carries the scheduler's words.
        failed = 4,
    };
    static const QString kErrorDomain;

    explicit PrinterMonitor(QObject *parent = nullptr);
    ~PrinterMonitor() override;

    /// The queues to watch, replacing the previous set; their health is read anew at once.
    void setQueues(const QStringList &queues);
    QStringList queues() const { return m_queues; }

    /// The last health read of a watched queue; Availability::unknown before the first read or for a queue
    /// that is not watched.
    PrinterHealth health(const QString &queue) const;

    /// Re-enables a queue stopped by its printer: resumes it (and each stopped printer of a class) and makes
    /// it accept jobs again. Runs on the monitor's thread; the task ends on that thread. A refusal of the
    /// scheduler fails the task with ResumeError::notAllowed and a description of what the operator must do.
    Task<Nothing> resumeQueue(const QString &queue);

Q_SIGNALS:
    /// The health of a watched queue (or of a printer of that class) changed.
    void healthChanged(const QString &queue);

private:
    class Worker;
    void applyHealth(const QList<PrinterHealth> &changed);

    QStringList m_queues;
    QHash<QString, PrinterHealth> m_health;
    std::unique_ptr<Worker> m_worker;
};
