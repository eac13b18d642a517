#pragma once

#include "historyentry.h"

#include <QAbstractTableModel>
#include <QImage>
#include <QList>

class HistoryStore;

/// "Recent prints" for the window: the stored prints, newest first, a page at a time (canFetchMore/fetchMore
/// ask the store for the next page; nothing loads every row), kept up to date as prints are added, change
/// state or lose their photo, and reloaded after "Clear history".
///
/// Threads: lives on the thread of its store (the main thread); the store's pages and signals are applied
/// there. The store must outlive the model.
class HistoryModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        thumbnailColumn,
        timeColumn,
        kindColumn,
        copiesColumn,
        stateColumn,
        printerColumn,
        columnCount_,
    };
    enum Role
    {
        /// The row's id in the store (qint64), for reprint and cancel.
        idRole = Qt::UserRole + 1,
        /// PrintState as an int.
        stateRole,
        /// The failed print's reason; empty otherwise.
        errorRole,
        /// Whether the photo is still kept, so the print can be repeated.
        hasPhotoRole,
        /// The row it repeats (qint64), or nothing.
        reprintOfRole,
        /// The whole HistoryEntry.
        entryRole,
    };
    static constexpr int kPageSize = 50;

    /// Loads the first page at once (asynchronously).
    explicit HistoryModel(HistoryStore &store, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = {}) const override;
    void fetchMore(const QModelIndex &parent = {}) override;

    /// The operator's words for a kind's wire text and for a state.
    static QString kindText(const QString &kind);
    static QString stateText(PrintState state);

    /// The row of the print `id` among the loaded rows; -1 when it is not loaded.
    int rowOf(qint64 id) const;

private:
    struct Row
    {
        HistoryEntry entry;
        // Decoded from the entry's JPEG the first time a view asks.
        mutable QImage thumbnail;
    };

    void requestPage();
    void appendPage(quint64 generation, const QList<HistoryEntry> &page);
    void addEntry(const HistoryEntry &entry);
    void changeEntry(const HistoryEntry &entry);
    void reload();

    HistoryStore &m_store;
    QList<Row> m_rows;
    bool m_fetching = false;
    bool m_atEnd = false;
    // Pages asked for before a reload are dropped when they arrive.
    quint64 m_generation = 0;
};
