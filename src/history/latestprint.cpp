#include "latestprint.h"

#include "historystore.h"

#include <QPointer>

LatestPrint::LatestPrint(HistoryStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    connect(&store, &HistoryStore::entryAdded, this, &LatestPrint::take);
    connect(&store, &HistoryStore::entryChanged, this, [this](const HistoryEntry &entry) {
        // Only the newest print's later fate matters here; an older one changing leaves it as it is.
        if (m_entry && entry.id == m_entry->id) {
            take(entry);
        }
    });
    connect(&store, &HistoryStore::historyCleared, this, &LatestPrint::reload);
    connect(&store, &HistoryStore::damagedFileSetAside, this, &LatestPrint::reload);
    reload();
}

void LatestPrint::reload()
{
    const quint64 generation = ++m_generation;
    if (m_entry) {
        m_entry.reset();
        Q_EMIT changed();
    }
    m_store.entries(std::nullopt, 1)
        .continueWith(Executor::mainThread(),
            [weak = QPointer(this), generation](const Task<QList<HistoryEntry>> &task) {
                const QList<HistoryEntry> newest = task.result().value_or(QList<HistoryEntry>());
                if (!weak || generation != weak->m_generation || newest.isEmpty()) {
                    return;
                }
                // What the store signalled meanwhile is as new as the read, or newer.
                if (!weak->m_entry || newest.front().id > weak->m_entry->id) {
                    weak->take(newest.front());
                }
            });
}

void LatestPrint::take(const HistoryEntry &entry)
{
    if (m_entry && entry.id < m_entry->id) {
        return;
    }
    m_entry = entry;
    Q_EMIT changed();
}
