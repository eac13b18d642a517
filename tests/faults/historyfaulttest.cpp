// Inside scripts/testenv: the real relay's print history when the relay is killed in the middle of a burst,
// and when its database or folder stops taking writes while it prints.
#include "faultsupport.h"
#include "historystore.h"
#include "qtestsupport.h"
#include "relayprocess.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace relaytest;
using namespace faulttest;
using namespace std::chrono_literals;

namespace {

/// One print as the relay's history database holds it.
struct Row
{
    QString userId;
    QString state;
    QString error;
    QList<int> jobs;
    bool hasPhoto = false;
};

/// Every print of the history in `folder`, read beside the relay (or after it); nothing when the database
/// cannot be read.
std::optional<QList<Row>> historyRows(const QString &folder)
{
    const QString connection = QStringLiteral("history-beside-%1").arg(QUuid::createUuid().toString());
    std::optional<QList<Row>> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QDir(folder).filePath(HistoryStore::kDatabaseFileName));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        QSqlQuery query(db);
        if (db.open()
            && query.exec(QStringLiteral(
                "SELECT user_id, state, error, photo_size,"
                " (SELECT group_concat(job_id, ' ') FROM jobs WHERE print_id = prints.id) FROM prints"))) {
            rows.emplace();
            while (query.next()) {
                Row row { query.value(0).toString(), query.value(1).toString(), query.value(2).toString(), {},
                    query.value(3).toLongLong() > 0 };
                for (const QString &job :
                    query.value(4).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                    row.jobs.append(job.toInt());
                }
                rows->append(row);
            }
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return rows;
}

/// The scheduler's jobs on `queue` by id, with their states.
QHash<int, ipp_jstate_t> schedulerJobs(const QString &queue)
{
    cups_job_t *jobs = nullptr;
    const int count
        = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
    QHash<int, ipp_jstate_t> states;
    for (int i = 0; i < count; ++i) {
        states.insert(jobs[i].id, jobs[i].state);
    }
    cupsFreeJobs(count, jobs);
    return states;
}

QString historyState(ipp_jstate_t state)
{
    switch (state) {
    case IPP_JSTATE_COMPLETED:
        return QStringLiteral("completed");
    case IPP_JSTATE_CANCELED:
        return QStringLiteral("cancelled");
    case IPP_JSTATE_ABORTED:
        return QStringLiteral("failed");
    default:
        return QStringLiteral("unfinished");
    }
}

bool isPrinted(const std::optional<HttpReply> &reply)
{
    return reply && reply->status == 200 && reply->body.value(QStringLiteral("status")).toBool();
}

/// A relay with its own folders, printing standard prints on `queue`, without a window.
class HistoryUnderFault : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(insideTestEnvironment());
        m_folder = freshFolder(QStringLiteral("history-faults"));
    }

    std::unique_ptr<RelayProcess> makeRelay(const QString &queue) const
    {
        auto relay = std::make_unique<RelayProcess>(QDir(m_folder).filePath(QStringLiteral("config")),
            dataHome(), QDir(m_folder).filePath(QStringLiteral("usbmuxd.sock")));
        relay->setArguments({ QStringLiteral("--headless"), QStringLiteral("--standard-printer"), queue });
        return relay;
    }
    QString dataHome() const { return QDir(m_folder).filePath(QStringLiteral("data")); }
    QString historyFolder() const
    {
        return QDir(dataHome()).filePath(QStringLiteral("Framelight/Framelight Print Relay"));
    }
    static std::optional<HttpReply> post(const QString &userId)
    {
        return postPhoto({ { QStringLiteral("print_type"), QStringLiteral("standard") },
            { QStringLiteral("number_of_copies"), QStringLiteral("1") },
            { QStringLiteral("user_id"), userId } });
    }

    QString m_folder;
};

/// The simulated dye-sub queue, taking `seconds` for each print while the test runs.
class SlowQueue
{
public:
    explicit SlowQueue(const QString &seconds)
        : m_queue(qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_SIM"))
        , m_control(QDir(qEnvironmentVariable("FRAMELIGHT_TEST_SIM_CONTROL")).filePath(m_queue))
    {
        QFile::remove(QDir(m_control).filePath(QStringLiteral("error")));
        QFile delay(QDir(m_control).filePath(QStringLiteral("delay")));
        m_ready = delay.open(QIODevice::WriteOnly) && delay.write(seconds.toUtf8()) > 0
            && succeeds(QStringLiteral("cupsenable"), { m_queue });
    }
    ~SlowQueue() { QFile::remove(QDir(m_control).filePath(QStringLiteral("delay"))); }

    bool isReady() const { return m_ready && !m_queue.isEmpty(); }
    const QString &name() const { return m_queue; }

private:
    QString m_queue;
    QString m_control;
    bool m_ready = false;
};

} // namespace

// kill -9 at several moments of a burst of uploads to a slow queue (before, while and after the jobs are
// created and their documents sent), then a start: the history ends exactly as the scheduler's jobs of the
// relay, every print an app was told was printed is in it, a job whose document never came whole is
// cancelled, and a print that never reached the scheduler is a failed row with its reason.
TEST_F(HistoryUnderFault, AKillDuringABurstLeavesAHistoryThatMatchesTheSchedulersJobs)
{
    SlowQueue queue(QStringLiteral("0.2"));
    ASSERT_TRUE(queue.isReady());
    const QSet<int> jobsBefore
        = QSet<int>(schedulerJobs(queue.name()).keyBegin(), schedulerJobs(queue.name()).keyEnd());
    constexpr int kUploads = 8;
    const std::chrono::milliseconds moments[] = { 80ms, 200ms, 350ms, 550ms, 900ms, 1600ms };
    QStringList toldPrinted;
    int uploads = 0;
    for (const auto moment : moments) {
        SCOPED_TRACE(moment.count());
        auto relay = makeRelay(queue.name());
        ASSERT_TRUE(relay->start());
        const std::optional<qint64> pid = relayPid();
        ASSERT_TRUE(pid);
        std::vector<std::optional<HttpReply>> replies(kUploads);
        {
            std::vector<std::jthread> clients;
            for (int i = 0; i < kUploads; ++i) {
                clients.emplace_back([&, i, userId = QStringLiteral("%1-%2").arg(moment.count()).arg(i)] {
                    replies[std::size_t(i)] = post(userId);
                });
            }
            std::this_thread::sleep_for(moment);
            ASSERT_EQ(::kill(pid_t(*pid), SIGKILL), 0);
        }
        EXPECT_FALSE(relay->waitForExit(10s).has_value());
        for (int i = 0; i < kUploads; ++i) {
            if (isPrinted(replies[std::size_t(i)])) {
                toldPrinted.append(QStringLiteral("%1-%2").arg(moment.count()).arg(i));
            }
        }
        uploads += kUploads;
    }

    // The next start settles what the killed runs left; the slow queue then prints the rest.
    auto relay = makeRelay(queue.name());
    ASSERT_TRUE(relay->start());
    const auto relayJobs = [&] {
        QHash<int, ipp_jstate_t> jobs = schedulerJobs(queue.name());
        for (int job : jobsBefore) {
            jobs.remove(job);
        }
        return jobs;
    };
    std::optional<QList<Row>> rows;
    const bool settled = testsupport::waitUntil(
        [&] {
            rows = historyRows(historyFolder());
            const QHash<int, ipp_jstate_t> jobs = relayJobs();
            return rows && std::none_of(rows->cbegin(), rows->cend(), [](const Row &row) {
                return row.state == QLatin1String("submitting") || row.state == QLatin1String("queued")
                    || row.state == QLatin1String("printing");
            }) && std::none_of(jobs.cbegin(), jobs.cend(), [](ipp_jstate_t state) {
                return state < IPP_JSTATE_CANCELED;
            });
        },
        40s);
    EXPECT_EQ(relay->stop(), 0) << relay->output().toStdString();
    // What is left unfinished shows below, job by job.
    EXPECT_TRUE(settled) << relay->output().toStdString();
    rows = historyRows(historyFolder());
    ASSERT_TRUE(rows);

    const QHash<int, ipp_jstate_t> jobs = relayJobs();
    QHash<int, const Row *> rowOfJob;
    QSet<QString> users;
    int withoutJob = 0;
    for (const Row &row : *rows) {
        EXPECT_FALSE(users.contains(row.userId)) << "recorded twice: " << row.userId.toStdString();
        users.insert(row.userId);
        EXPECT_LE(row.jobs.size(), 1);
        for (int job : row.jobs) {
            EXPECT_FALSE(rowOfJob.contains(job)) << "job " << job << " has two rows";
            rowOfJob.insert(job, &row);
            EXPECT_TRUE(jobs.contains(job))
                << row.userId.toStdString() << " names job " << job << ", which is not the relay's";
        }
        if (row.jobs.isEmpty()) {
            ++withoutJob;
            EXPECT_EQ(row.state, QStringLiteral("failed")) << row.userId.toStdString();
            EXPECT_FALSE(row.error.isEmpty()) << row.userId.toStdString();
        }
    }
    int cancelled = 0;
    for (auto it = jobs.cbegin(); it != jobs.cend(); ++it) {
        const Row *row = rowOfJob.value(it.key());
        EXPECT_TRUE(row) << "job " << it.key() << " has no row in the history";
        if (row) {
            EXPECT_EQ(row->state, historyState(it.value()))
                << "job " << it.key() << " " << row->error.toStdString();
        }
        cancelled += it.value() == IPP_JSTATE_CANCELED ? 1 : 0;
    }
    for (const QString &user : toldPrinted) {
        const auto row
            = std::find_if(rows->cbegin(), rows->cend(), [&](const Row &row) { return row.userId == user; });
        ASSERT_NE(row, rows->cend()) << user.toStdString()
                                     << " was told it printed, and is not in the history";
        EXPECT_EQ(row->state, QStringLiteral("completed")) << user.toStdString();
    }
    std::printf("%d uploads, %lld told printed, %lld rows: %lld jobs (%d cancelled), %d without a job\n",
        uploads, qlonglong(toldPrinted.size()), qlonglong(rows->size()), qlonglong(jobs.size()), cancelled,
        withoutJob);
}

namespace {

/// Holds the write lock of a SQLite database from this process, as another program might.
class WriteLock
{
public:
    explicit WriteLock(const QString &path)
        : m_connection(QStringLiteral("writer-%1").arg(QUuid::createUuid().toString()))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        m_locked = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    ~WriteLock()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }
    bool isLocked() const { return m_locked; }

private:
    QString m_connection;
    bool m_locked = false;
};

bool fillUp(const QString &path)
{
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray block(64 * 1024, 'x');
    while (filler.write(block) == block.size() && filler.flush()) { }
    return true;
}

} // namespace

// The history's folder fills up, its database is read-only, or another program holds it locked, while the
// relay prints: every print is printed, the operator is told once, and once the folder can be written
// again every print is in the history exactly once, with its photo.
TEST_F(HistoryUnderFault, EveryPrintReachesTheHistoryOnceItCanBeWritten)
{
    const QString queue = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_DEFAULT");
    struct Case
    {
        const char *name;
        // Before the relay starts; false when it could not be set up.
        std::function<bool(const QString &folder)> prepare;
        // While it runs: breaks the writing, and returns what mends it (null when it could not).
        std::function<std::function<void()>(const QString &folder)> block;
        std::function<void(const QString &folder)> cleanUp;
    };
    const auto database
        = [](const QString &folder) { return QDir(folder).filePath(HistoryStore::kDatabaseFileName); };
    const auto mount
        = [](const QStringList &arguments) { return succeeds(QStringLiteral("mount"), arguments); };
    const Case cases[] = {
        { "a full folder",
            [&](const QString &folder) {
                return QDir().mkpath(folder)
                    && mount({ QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                        QStringLiteral("size=4m"), QStringLiteral("framelight-full"), folder });
            },
            [](const QString &folder) -> std::function<void()> {
                const QString filler = QDir(folder).filePath(QStringLiteral("filler"));
                if (!fillUp(filler)) {
                    return {};
                }
                return [filler] { QFile::remove(filler); };
            },
            [](const QString &folder) { succeeds(QStringLiteral("umount"), { folder }); } },
        { "a read-only database",
            [&](const QString &folder) {
                {
                    HistoryStore made(folder);
                }
                // Root writes through file permissions; a read-only bind mount of the file stops it.
                return mount({ QStringLiteral("--bind"), database(folder), database(folder) })
                    && mount({ QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), database(folder) });
            },
            [&](const QString &folder) -> std::function<void()> {
                // The relay has had the file open read-only from its start.
                return [path = database(folder)] {
                    succeeds(QStringLiteral("umount"), { QStringLiteral("-l"), path });
                };
            },
            [](const QString &) {} },
        { "a locked database", [](const QString &) { return true; },
            [&](const QString &folder) -> std::function<void()> {
                auto lock = std::make_shared<WriteLock>(database(folder));
                if (!lock->isLocked()) {
                    return {};
                }
                return [lock]() mutable { lock.reset(); };
            },
            [](const QString &) {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_folder = freshFolder(QStringLiteral("history-storage"));
        ASSERT_TRUE(c.prepare(historyFolder()));
        struct CleanUp
        {
            const Case &c;
            QString folder;
            ~CleanUp() { c.cleanUp(folder); }
        } cleanUp { c, historyFolder() };
        const QStringList jobsBefore = jobsOn(queue);
        auto relay = makeRelay(queue);
        ASSERT_TRUE(relay->start());
        QStringList printed;
        const auto print = [&](const QString &userId) {
            const std::optional<HttpReply> reply = post(userId);
            EXPECT_TRUE(isPrinted(reply)) << userId.toStdString();
            printed.append(userId);
        };
        print(QStringLiteral("before"));
        std::function<void()> mend = c.block(historyFolder());
        ASSERT_TRUE(mend);
        for (int i = 0; i < 4; ++i) {
            print(QStringLiteral("during-%1").arg(i));
        }
        EXPECT_EQ(newJobsOn(queue, jobsBefore).size(), printed.size());
        const QString told = QStringLiteral("The print history cannot be written");
        EXPECT_TRUE(testsupport::waitUntil([&] { return relay->output().contains(told); }))
            << relay->output().toStdString();
        mend();
        print(QStringLiteral("after"));
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return relay->output().contains(QStringLiteral("The print history is written again")); },
            3 * HistoryStore::kRetryInterval + 5s))
            << relay->output().toStdString();
        EXPECT_EQ(relay->output().count(told), 1) << relay->output().toStdString();
        EXPECT_EQ(relay->stop(), 0) << relay->output().toStdString();

        const std::optional<QList<Row>> rows = historyRows(historyFolder());
        ASSERT_TRUE(rows);
        QStringList recorded;
        for (const Row &row : *rows) {
            recorded.append(row.userId);
            EXPECT_EQ(row.jobs.size(), 1) << row.userId.toStdString();
            EXPECT_TRUE(row.hasPhoto) << row.userId.toStdString();
        }
        recorded.sort();
        printed.sort();
        EXPECT_EQ(recorded, printed);
    }
}
