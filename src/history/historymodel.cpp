#include "historymodel.h"

#include "historystore.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <limits>

HistoryModel::HistoryModel(HistoryStore &store, QObject *parent)
    : QAbstractTableModel(parent)
    , m_store(store)
{
    connect(&store, &HistoryStore::entryAdded, this, &HistoryModel::addEntry);
    connect(&store, &HistoryStore::entryChanged, this, &HistoryModel::changeEntry);
    connect(&store, &HistoryStore::historyCleared, this, &HistoryModel::reload);
    // A history started anew has none of the rows shown.
    connect(&store, &HistoryStore::damagedFileSetAside, this, &HistoryModel::reload);
    requestPage();
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int HistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QString HistoryModel::kindText(const QString &kind)
{
    if (kind == QLatin1String("standard")) {
        //: A kind of print in the list of recent prints: the photo alone.
        return tr("Standard");
    }
    if (kind == QLatin1String("strip")) {
        //: A kind of print in the list of recent prints: two strips side by side.
        return tr("Strip");
    }
    if (kind == QLatin1String("strip_landscape")) {
        //: A kind of print in the list of recent prints: two strips one above the other.
        return tr("Landscape strip");
    }
    return kind;
}

QString HistoryModel::stateText(PrintState state)
{
    switch (state) {
    case PrintState::queued:
        //: A print's state in the list of recent prints: waiting in the printer's queue.
        return tr("Queued");
    case PrintState::printing:
        //: A print's state in the list of recent prints.
        return tr("Printing");
    case PrintState::completed:
        //: A print's state in the list of recent prints: the printer has finished it.
        return tr("Completed");
    case PrintState::failed:
        //: A print's state in the list of recent prints.
        return tr("Failed");
    case PrintState::cancelled:
        //: A print's state in the list of recent prints.
        return tr("Cancelled");
    case PrintState::submitting:
        //: A print's state in the list of recent prints: on its way to the printer's queue.
        return tr("Sending");
    }
    return {};
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    const Row &row = m_rows.at(index.row());
    const HistoryEntry &entry = row.entry;
    switch (role) {
    case idRole:
        return entry.id;
    case stateRole:
        return int(entry.state);
    case errorRole:
        return entry.error;
    case hasPhotoRole:
        return entry.hasPhoto;
    case reprintOfRole:
        return entry.reprintOf ? QVariant(*entry.reprintOf) : QVariant();
    case entryRole:
        return QVariant::fromValue(entry);
    default:
        break;
    }
    switch (index.column()) {
    case thumbnailColumn:
        if (role == Qt::DecorationRole && !entry.thumbnail.isEmpty()) {
            if (row.thumbnail.isNull()) {
                row.thumbnail = QImage::fromData(entry.thumbnail, "JPEG");
            }
            return row.thumbnail;
        }
        break;
    case timeColumn:
        if (role == Qt::DisplayRole) {
            return QLocale().toString(entry.time.toLocalTime(), QLocale::ShortFormat);
        }
        if (role == Qt::EditRole) {
            return entry.time;
        }
        break;
    case kindColumn:
        if (role == Qt::DisplayRole) {
            return kindText(entry.kind);
        }
        break;
    case copiesColumn:
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            return QVariant::fromValue(entry.copies);
        }
        if (role == Qt::TextAlignmentRole) {
            return int(Qt::AlignRight | Qt::AlignVCenter);
        }
        break;
    case stateColumn:
        // The reason of a failed or cancelled print is read in its row, not only in a tooltip: the operator
        // decides from it whether to print again.
        if (role == Qt::DisplayRole) {
            return entry.error.isEmpty() ? stateText(entry.state)
                                         : stateText(entry.state) + QLatin1Char('\n') + entry.error;
        }
        if (role == Qt::AccessibleTextRole) {
            return entry.error.isEmpty() ? stateText(entry.state)
                                         //: A print's state and its reason, as a screen reader reads them
                                         : tr("%1: %2").arg(stateText(entry.state), entry.error);
        }
        if (role == Qt::ToolTipRole && !entry.error.isEmpty()) {
            return entry.error;
        }
        break;
    case printerColumn:
        if (role == Qt::DisplayRole) {
            return entry.printer;
        }
        break;
    default:
        break;
    }
    return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case thumbnailColumn:
        //: Column of the list of recent prints: the photo's thumbnail.
        return tr("Photo");
    case timeColumn:
        //: Column of the list of recent prints: when the print was asked for.
        return tr("Time");
    case kindColumn:
        //: Column of the list of recent prints: standard, strip or landscape strip.
        return tr("Kind");
    case copiesColumn:
        //: Column of the list of recent prints.
        return tr("Copies");
    case stateColumn:
        //: Column of the list of recent prints: queued, printing, completed, failed or cancelled.
        return tr("State");
    case printerColumn:
        //: Column of the list of recent prints: the printer's queue.
        return tr("Printer");
    default:
        return {};
    }
}

bool HistoryModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_atEnd && !m_fetching;
}

void HistoryModel::fetchMore(const QModelIndex &parent)
{
    if (canFetchMore(parent)) {
        requestPage();
    }
}

int HistoryModel::rowOf(qint64 id) const
{
    // Newest first: ids fall down the list.
    const auto it = std::lower_bound(m_rows.cbegin(), m_rows.cend(), id,
        [](const Row &row, qint64 wanted) { return row.entry.id > wanted; });
    return it != m_rows.cend() && it->entry.id == id ? int(it - m_rows.cbegin()) : -1;
}

void HistoryModel::requestPage()
{
    m_fetching = true;
    std::optional<qint64> olderThan;
    if (!m_rows.isEmpty()) {
        olderThan = m_rows.last().entry.id;
    }
    m_store.entries(olderThan, kPageSize)
        .continueWith(Executor::mainThread(),
            [model = QPointer<HistoryModel>(this), generation = m_generation](
                const Task<QList<HistoryEntry>> &page) {
                if (model) {
                    model->appendPage(generation, page.result().value_or(QList<HistoryEntry>()));
                }
            });
}

void HistoryModel::appendPage(quint64 generation, const QList<HistoryEntry> &page)
{
    if (generation != m_generation) {
        return;
    }
    m_fetching = false;
    m_atEnd = page.size() < kPageSize;
    // A print added while the page was on its way is already at the top.
    const qint64 below = m_rows.isEmpty() ? std::numeric_limits<qint64>::max() : m_rows.last().entry.id;
    QList<Row> rows;
    for (const HistoryEntry &entry : page) {
        if (entry.id < below) {
            rows.append({ entry, {} });
        }
    }
    if (rows.isEmpty()) {
        return;
    }
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size() - 1));
    m_rows.append(rows);
    endInsertRows();
}

void HistoryModel::addEntry(const HistoryEntry &entry)
{
    if (rowOf(entry.id) >= 0) {
        changeEntry(entry);
        return;
    }
    const auto it = std::lower_bound(m_rows.cbegin(), m_rows.cend(), entry.id,
        [](const Row &row, qint64 wanted) { return row.entry.id > wanted; });
    const int row = int(it - m_rows.cbegin());
    // A print older than every loaded one comes with its page.
    if (row > 0 && row == m_rows.size() && !m_atEnd) {
        return;
    }
    beginInsertRows({}, row, row);
    m_rows.insert(row, Row { entry, {} });
    endInsertRows();
}

void HistoryModel::changeEntry(const HistoryEntry &entry)
{
    const int row = rowOf(entry.id);
    if (row < 0) {
        return;
    }
    m_rows[row] = Row { entry, {} };
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount_ - 1));
}

void HistoryModel::reload()
{
    beginResetModel();
    m_rows.clear();
    m_atEnd = false;
    ++m_generation;
    endResetModel();
    requestPage();
}
