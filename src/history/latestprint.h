#pragma once

#include "historyentry.h"

#include <QObject>

#include <optional>

class HistoryStore;

/// The newest print of the history, followed: read once the store answers (so it is there again after a
/// restart), replaced by each newer print (a reprint too) and updated as the scheduler settles it (a job
/// that completes or fails later); read again after "Clear history" or a history started anew.
///
/// Threads: lives on the thread of its store (the main thread). The store must outlive it.
class LatestPrint : public QObject
{
    Q_OBJECT

public:
    /// Asks the store for its newest print at once; the answer may come within the constructor already
    /// (when the store's thread has it ready), before anyone could connect to changed().
    explicit LatestPrint(HistoryStore &store, QObject *parent = nullptr);

    /// The newest print known; nothing before the store answered or while the history holds no print.
    const std::optional<HistoryEntry> &entry() const { return m_entry; }

Q_SIGNALS:
    /// entry() changed: another print is the newest, the newest changed, or there is none any more.
    void changed();

private:
    void reload();
    void take(const HistoryEntry &entry);

    HistoryStore &m_store;
    std::optional<HistoryEntry> m_entry;
    // Answers to a read asked for before a reload are dropped.
    quint64 m_generation = 0;
};
