/*
 * Moves each job's sheets from a queue's pending map to its used count once the job is listed as
 * completed. A job enters through jobSpooled() and leaves through jobsCompleted(), or uncounted
 * when the map is full. Nothing is stored here: the caller keeps the text of toJson() and gives it
 * to the constructor at the next start.
 */
#include "printersupplies.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

const QString kLoaded = QStringLiteral("loaded");
const QString kUsed = QStringLiteral("used");
const QString kPending = QStringLiteral("pending");

} // namespace

PrinterSupplies::PrinterSupplies(const QByteArray &saved)
{
    // Empty or broken text gives an empty object, so the loop does not run.
    const QJsonObject root = QJsonDocument::fromJson(saved).object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        Queue queue;
        queue.supply.loaded = std::max(0, entry.value(kLoaded).toInt());
        queue.supply.used = std::max(0, entry.value(kUsed).toInt());
        const QJsonObject pending = entry.value(kPending).toObject();
        for (auto job = pending.begin(); job != pending.end(); ++job) {
            bool ok = false;
            const int id = job.key().toInt(&ok);
            // Skips a key that is no positive number and a job without sheets, the same limits
            // jobSpooled() sets.
            if (ok && id > 0 && job.value().toInt() > 0) {
                queue.pending.insert(id, job.value().toInt());
            }
        }
        m_queues.insert(it.key(), queue);
    }
}

void PrinterSupplies::setLoaded(const QString &queue, int sheets)
{
    Queue &entry = m_queues[queue];
    entry.supply.loaded = std::max(0, sheets);
    // Pending jobs stay: one spooled earlier that completes from now on counts against the new
    // load.
    entry.supply.used = 0;
}

bool PrinterSupplies::jobSpooled(
    const QString &queue, int jobId, int sheets, const std::vector<int> &completedIds)
{
    if (jobId <= 0 || sheets <= 0) {
        return false;
    }
    Queue &entry = m_queues[queue];
    entry.pending.insert(jobId, sheets);
    while (entry.pending.size() > kMaxPendingJobs) {
        // The map is sorted by job id, so its first entry is the lowest id, taken as the oldest
        // job.
        entry.pending.erase(entry.pending.begin());
    }
    // A job may complete before the relay hears it was spooled.
    return jobsCompleted(queue, completedIds);
}

bool PrinterSupplies::jobsCompleted(const QString &queue, const std::vector<int> &completedIds)
{
    const auto found = m_queues.find(queue);
    if (found == m_queues.end() || found->pending.isEmpty()) {
        return false;
    }
    bool changed = false;
    for (auto job = found->pending.begin(); job != found->pending.end();) {
        // The binary search needs the ids in ascending order; in an unsorted list it could miss a
        // job.
        if (std::binary_search(completedIds.begin(), completedIds.end(), job.key())) {
            found->supply.used += job.value();
            // Removing the job keeps it from counting again when the same id is listed next time.
            // With 700 loaded and 10 used, a job of 4 makes 14 used and 686 left.
            job = found->pending.erase(job);
            changed = true;
        } else {
            ++job;
        }
    }
    return changed;
}

QByteArray PrinterSupplies::toJson() const
{
    QJsonObject root;
    for (auto it = m_queues.cbegin(); it != m_queues.cend(); ++it) {
        QJsonObject pending;
        for (auto job = it->pending.cbegin(); job != it->pending.cend(); ++job) {
            pending.insert(QString::number(job.key()), job.value());
        }
        root.insert(it.key(),
            QJsonObject {
                { kLoaded, it->supply.loaded }, { kUsed, it->supply.used }, { kPending, pending } });
    }
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}
