#pragma once

#include "task.h"

#include <QObject>

#include <chrono>
#include <memory>

class HistoryStore;
struct HistoryEntry;

/// Follows the scheduler's jobs of the history's unfinished prints and writes their states into the store;
/// cancels a print's jobs in the scheduler.
///
/// Threads: made and destroyed on the store's thread; refresh() and cancel() may be called from any thread.
/// The scheduler is asked on a thread of the tracker's own (Get-Job-Attributes of each unfinished job),
/// which the destructor stops and joins. It reads the jobs when refresh() is called (the printer monitor
/// saw a change), when a print with jobs is added, and every kPollInterval while unfinished prints remain;
/// with none it sleeps until told otherwise, so an idle relay costs nothing here. Its first look settles the
/// prints an earlier run left submitting (HistoryStore::unsettledSubmissions) against the scheduler's jobs.
class CupsJobTracker : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPollInterval { 2000 };
    static const QString kErrorDomain;
    enum class CancelError
    {
        /// The scheduler refused to cancel (the job had ended, or the user may not cancel it).
        refused = 1,
        schedulerUnreachable = 2,
    };

    /// `store` must outlive the tracker.
    explicit CupsJobTracker(HistoryStore &store, QObject *parent = nullptr);
    ~CupsJobTracker() override;

    /// Reads the states of the unfinished prints' jobs now (on the tracker's thread).
    void refresh();
    /// Cancels every job of print `printId` that has not ended, then marks the print cancelled. The task ends
    /// on the tracker's thread once the store has it; it fails when the scheduler refused or was not there.
    Task<Nothing> cancel(qint64 printId);

private:
    class Worker;
    void onEntryAdded(const HistoryEntry &entry);

    std::unique_ptr<Worker> m_worker;
};
