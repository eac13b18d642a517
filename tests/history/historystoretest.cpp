/*
 * Drives a real HistoryStore on temporary folders and checks what it keeps in its SQLite file and
 * its photos folder, and what it signals. Calls to the store hand back tasks that the tests await,
 * while its signals are caught by QSignalSpy and need waitUntil, because a finished task does not
 * mean that the signal has arrived. Where persistence matters, the store is destroyed before the
 * same folder is opened again, so that the second one can know only what is on disk. Several tests
 * also go round the store with a connection or file handle of their own, to damage, lock or
 * inspect what it wrote. Such a connection has to be closed and its handles dropped before its
 * name is removed from Qt's list.
 */
#include "historyschema.h"
#include "historytestsupport.h"
#include "imagefixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

using namespace historytest;
using testsupport::waitUntil;

namespace {

using HistoryStoreTest = StoreTest;

// A file that can't be opened gives empty bytes, the same as an empty file, so a comparison of two
// results says something only when at least one side is known to have content.
QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(HistoryStoreTest, PrintsSurviveReopeningWithEveryField)
{
    PrintRecord full = record(QStringLiteral("strip_landscape"), { 17, 18 }, PrintState::queued);
    // The 123 milliseconds are there to show that the stored time isn't cut to whole seconds: the
    // comparison after reopening is exact.
    full.time = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    full.transport = PrintTransport::usb;
    full.copies = 3;
    full.sheets = 2;
    full.userID = QStringLiteral("user, \"quoted\"");
    full.appVersion = QStringLiteral("4.2");
    full.deviceID = QStringLiteral("iPad-7");
    full.printer = QStringLiteral("framelight-ds620");
    full.photo = imagefixtures::encode(imagefixtures::halves(640, 480), "JPEG");
    PrintRecord bare = record();
    bare.transport = PrintTransport::reprint;
    bare.state = PrintState::failed;
    bare.error = QStringLiteral("The printer is out of paper.");
    // With the printer and the jobs emptied, and no photo or user id given, this record covers the
    // absent side of the fields that the full one fills in.
    bare.printer.clear();
    bare.jobIds.clear();

    qint64 fullId = 0;
    {
        HistoryStore store(folder());
        QSignalSpy added(&store, &HistoryStore::entryAdded);
        fullId = await(store.record(full));
        // The reprint can name its original only after the first record has been awaited, since
        // the id is given out by the store.
        bare.reprintOf = fullId;
        await(store.record(bare));
        EXPECT_TRUE(waitUntil([&] { return added.size() == 2; }));
    }
    // The first store has gone out of scope by now, so what this one lists was read from the
    // folder and not from memory.
    HistoryStore reopened(folder());
    const QList<HistoryEntry> entries = allEntries(reopened);
    ASSERT_EQ(entries.size(), 2);

    // Entries come newest first: the bare record, stored second, is at 0 and the full one at 1.
    const HistoryEntry &second = entries.at(0);
    EXPECT_EQ(second.transport, PrintTransport::reprint);
    EXPECT_EQ(second.state, PrintState::failed);
    EXPECT_EQ(second.error, bare.error);
    EXPECT_EQ(second.reprintOf, fullId);
    EXPECT_FALSE(second.userID.has_value());
    EXPECT_TRUE(second.jobIds.isEmpty());
    EXPECT_FALSE(second.hasPhoto);

    const HistoryEntry &first = entries.at(1);
    EXPECT_EQ(first.id, fullId);
    EXPECT_EQ(first.time, full.time);
    EXPECT_EQ(first.transport, PrintTransport::usb);
    EXPECT_EQ(first.kind, QStringLiteral("strip_landscape"));
    EXPECT_EQ(first.copies, 3u);
    EXPECT_EQ(first.sheets, 2u);
    EXPECT_EQ(first.userID, full.userID);
    EXPECT_EQ(first.appVersion, full.appVersion);
    EXPECT_EQ(first.deviceID, full.deviceID);
    EXPECT_EQ(first.printer, full.printer);
    EXPECT_EQ(first.jobIds, (QList<int> { 17, 18 }));
    EXPECT_EQ(first.state, PrintState::queued);
    EXPECT_FALSE(first.reprintOf.has_value());
    EXPECT_TRUE(first.hasPhoto);
    // The photo comes back byte for byte; the thumbnail is a small JPEG of it.
    EXPECT_EQ(await(reopened.photo(fullId)), full.photo);
    const QImage thumbnail = QImage::fromData(first.thumbnail, "JPEG");
    // The thumbnail's longer side is brought to kThumbnailSize and the shape kept: 640 by 480 at
    // 160 wide is 120 high.
    EXPECT_EQ(thumbnail.size(), QSize(HistoryStore::kThumbnailSize, 120));
}

TEST_F(HistoryStoreTest, ConcurrentRecordsFromManyThreadsAreAllStored)
{
    constexpr int kThreads = 96;
    HistoryStore store(folder());
    // The vector has its full size before a thread starts, so each thread assigns to its own
    // element and nothing is reallocated under the others. That is why no lock is needed here.
    std::vector<Task<qint64>> tasks(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            PrintRecord r = record(QStringLiteral("standard"), { 1000 + i });
            r.deviceID = QString::number(i);
            // 64 bytes of one letter are not a picture; the test needs only that each print brings
            // a photo to be written, so that the files can be counted at the end.
            r.photo = QByteArray(64, char('a' + i % 26));
            tasks[i] = store.record(r);
        });
    }
    // The joins must come before the tasks are read: until a thread has ended, its element of the
    // vector may still be an empty task or be in the middle of an assignment.
    for (std::thread &thread : threads) {
        thread.join();
    }
    QSet<qint64> ids;
    for (const Task<qint64> &task : tasks) {
        ids.insert(await(task));
    }
    // Ids go into a set, so two prints given the same id would make it smaller than 96.
    EXPECT_EQ(ids.size(), kThreads);
    const QList<HistoryEntry> entries = allEntries(store);
    ASSERT_EQ(entries.size(), kThreads);
    QSet<QString> devices;
    for (const HistoryEntry &entry : entries) {
        devices.insert(*entry.deviceID);
        // The job and the device were both made from the same i, for example 1007 and "7". A
        // mismatch would mean that fields of two simultaneous records were mixed.
        EXPECT_EQ(entry.jobIds, QList<int> { 1000 + entry.deviceID->toInt() });
    }
    EXPECT_EQ(devices.size(), kThreads);
    EXPECT_EQ(QDir(folder() + QStringLiteral("/photos")).entryList(QDir::Files).size(), kThreads);
}

TEST_F(HistoryStoreTest, RetentionRemovesOldestPhotosButNeverOneStillQueuedOrPrinting)
{
    // The time is read once, so that the ages of the photos in all the cases are counted from the
    // same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    struct Photo
    {
        int daysOld;
        PrintState state;
    };
    struct Case
    {
        const char *name;
        qint64 maxBytes;
        int maxDays;
        QList<Photo> photos; // oldest first, 1000 bytes each
        QList<bool> kept;
    };
    // Each photo is 1000 bytes. In the first case 2500 bytes leave room for two, so the three
    // oldest go. In the second, the queued and printing ones take 2000 of 3500 and can't go, which
    // leaves room for one more: the newest. In the third, the size is no limit; 45 days is over 30
    // and goes, 31 is over too but still queued, 29 is within. In the last, 2000 bytes fit in
    // 3000.
    const QList<Case> cases {
        { "over the size: oldest go first", 2500, 30,
            { { 5, PrintState::completed }, { 4, PrintState::failed }, { 3, PrintState::completed },
                { 2, PrintState::completed }, { 1, PrintState::cancelled } },
            { false, false, false, true, true } },
        { "over the size: queued and printing stay, and count", 3500, 30,
            { { 5, PrintState::queued }, { 4, PrintState::printing }, { 3, PrintState::completed },
                { 2, PrintState::completed }, { 1, PrintState::completed } },
            { true, true, false, false, true } },
        { "too old", 1'000'000, 30,
            { { 45, PrintState::completed }, { 31, PrintState::queued }, { 29, PrintState::completed } },
            { false, true, true } },
        { "within both", 3000, 30, { { 20, PrintState::completed }, { 1, PrintState::completed } },
            { true, true } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the store, so it is destroyed after it: the folder is deleted once the
        // store has let go of its files. The other tests that make a folder for each case depend
        // on the same order.
        QTemporaryDir caseDir;
        HistoryStore store(caseDir.path());
        store.setPhotoRetention(c.maxBytes, std::chrono::hours(24 * c.maxDays));
        QList<qint64> ids;
        for (const Photo &photo : c.photos) {
            PrintRecord r = record(QStringLiteral("standard"), { 1 }, photo.state);
            r.time = now.addDays(-photo.daysOld);
            r.photo = QByteArray(1000, 'x');
            ids.append(await(store.record(r)));
        }
        for (int i = 0; i < ids.size(); ++i) {
            const HistoryEntry entry = await(store.entry(ids[i]));
            EXPECT_EQ(entry.hasPhoto, c.kept[i]) << "photo " << i;
            // The outcome is examined with isCompleted instead of being awaited, because for a
            // removed photo the task is expected to end without completing.
            const Task<QByteArray> photo = store.photo(ids[i]);
            photo.waitUntilFinished();
            EXPECT_EQ(photo.isCompleted(), c.kept[i]) << "photo " << i;
        }
        // Counts the files themselves: a photo that is only marked as gone in its row would still
        // take up the disk space that the limit is meant to bound.
        EXPECT_EQ(QDir(caseDir.path() + QStringLiteral("/photos")).entryList(QDir::Files).size(),
            c.kept.count(true));
    }
}

TEST_F(HistoryStoreTest, APhotoKeptWhileUnfinishedGoesOnceThePrintHasFinished)
{
    HistoryStore store(folder());
    // The numbers make both limits bite: two photos of 1000 bytes are 2000 against 1500, and the
    // older print is 40 days old against 30. After job 42 completes, its photo goes and 1000 bytes
    // are left, which fits, so when job 41 fails later only its age can remove the last one.
    store.setPhotoRetention(1500, std::chrono::hours(24 * 30));
    PrintRecord old = record(QStringLiteral("standard"), { 41 }, PrintState::queued);
    old.time = QDateTime::currentDateTimeUtc().addDays(-40);
    old.photo = QByteArray(1000, 'o');
    const qint64 oldId = await(store.record(old));
    PrintRecord recent = record(QStringLiteral("standard"), { 42 }, PrintState::printing);
    recent.photo = QByteArray(1000, 'r');
    const qint64 recentId = await(store.record(recent));
    // Too old, and together over the size, but neither may go yet.
    EXPECT_TRUE(await(store.entry(oldId)).hasPhoto);
    EXPECT_TRUE(await(store.entry(recentId)).hasPhoto);

    // Finished, the recent one is the only photo that may go to bring the size down.
    await(store.updateJobStates({ { 42, PrintState::completed, {} } }));
    EXPECT_TRUE(await(store.entry(oldId)).hasPhoto);
    EXPECT_FALSE(await(store.entry(recentId)).hasPhoto);
    // Finished, the old one goes for its age.
    await(store.updateJobStates({ { 41, PrintState::failed, QStringLiteral("paper jam") } }));
    EXPECT_FALSE(await(store.entry(oldId)).hasPhoto);
    EXPECT_TRUE(QDir(folder() + QStringLiteral("/photos")).entryList(QDir::Files).isEmpty());
}

TEST_F(HistoryStoreTest, APrintTakesTheCombinedStateOfItsJobs)
{
    struct Case
    {
        PrintState first, second;
        PrintState expected;
    };
    // A job that is still unfinished decides the print's state, printing before queued. Once both
    // have finished, failed wins over cancelled and cancelled over completed. The cases put the
    // deciding job sometimes first and sometimes second, so the order of the jobs must not matter.
    const QList<Case> cases {
        { PrintState::queued, PrintState::completed, PrintState::queued },
        { PrintState::printing, PrintState::queued, PrintState::printing },
        { PrintState::completed, PrintState::completed, PrintState::completed },
        { PrintState::completed, PrintState::failed, PrintState::failed },
        { PrintState::cancelled, PrintState::completed, PrintState::cancelled },
        { PrintState::failed, PrintState::cancelled, PrintState::failed },
    };
    HistoryStore store(folder());
    QSignalSpy changed(&store, &HistoryStore::entryChanged);
    // Each print gets two job numbers of its own, 100 and 101, then 102 and 103, up to 110 and
    // 111, so one case's news can't reach another's print. They also stay clear of job 500 used at
    // the end.
    int job = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(storedText(c.first).toStdString() + " + " + storedText(c.second).toStdString());
        const qint64 id
            = await(store.record(record(QStringLiteral("strip"), { job, job + 1 }, PrintState::queued)));
        await(store.updateJobStates({ { job, c.first, QStringLiteral("first says") },
            { job + 1, c.second, QStringLiteral("second says") } }));
        const HistoryEntry entry = await(store.entry(id));
        EXPECT_EQ(entry.state, c.expected);
        // Both jobs send a text whatever their state, but the print takes one only when it has
        // failed, and then from the job that failed: completed with failed gives "second says",
        // failed with cancelled gives "first says".
        EXPECT_EQ(entry.error,
            c.expected == PrintState::failed
                ? QString::fromLatin1(c.first == PrintState::failed ? "first says" : "second says")
                : QString());
        job += 2;
    }
    // A job's news reaches only a print that is still followed: the finished ones keep their state.
    const qint64 done
        = await(store.record(record(QStringLiteral("standard"), { 500 }, PrintState::completed)));
    await(store.updateJobStates({ { 500, PrintState::failed, QStringLiteral("a reused job id") } }));
    EXPECT_EQ(await(store.entry(done)).state, PrintState::completed);
    // Only the prints whose state moved were signalled (the queued + completed one stayed queued).
    EXPECT_TRUE(waitUntil([&] { return changed.size() == int(cases.size()) - 1; }));
}

TEST_F(HistoryStoreTest, ADamagedDatabaseIsSetAsideAndANewOneWorks)
{
    struct Case
    {
        const char *name;
        // Called with the path of the database file after the store that wrote it has closed, and
        // before another one opens it.
        std::function<void(const QString &path)> damage;
    };
    const QList<Case> cases {
        { "garbage",
            [](const QString &path) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(QByteArray("this is not a database at all\n").repeated(200));
            } },
        { "a good file with garbage over its pages",
            [](const QString &path) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                ASSERT_GT(file.size(), 4096);
                // SQLite's file header is the first 100 bytes. Leaving it whole makes the file
                // still look like a database from its start, so the damage has to be noticed in
                // the pages behind it.
                file.seek(100);
                file.write(QByteArray(int(file.size()) - 100, '\x5a'));
            } },
        { "written by a newer relay",
            [](const QString &path) {
                {
                    QSqlDatabase db
                        = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
                    db.setDatabaseName(path);
                    ASSERT_TRUE(db.open());
                    // Nothing in this file is broken; its version number alone is higher than the
                    // code knows. It is expected to be set aside like a damaged one and not to be
                    // opened and changed.
                    QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = 99"));
                    db.close();
                }
                QSqlDatabase::removeDatabase(QStringLiteral("newer"));
            } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseDir;
        const QString path = caseDir.path() + QLatin1Char('/') + HistoryStore::kDatabaseFileName;
        {
            HistoryStore store(caseDir.path());
            // Forty prints give the file some content, and the second damage asserts that it has
            // more than 4096 bytes. With photos present, the case also shows what becomes of the
            // photo folder.
            for (int i = 0; i < 40; ++i) {
                PrintRecord r = record();
                r.photo = QByteArray(100, 'p');
                store.record(r);
            }
        }
        // SQLite keeps recent changes in these side files while a database is open in WAL mode.
        // Were one left here, the damage below would hit only a part of the stored data.
        for (const char *companion : { "-wal", "-shm" }) {
            EXPECT_FALSE(QFile::exists(path + QLatin1String(companion))) << "left after an orderly close";
        }
        c.damage(path);
        // Read before the next store opens the folder, so that the comparison further down shows
        // the damaged file was moved aside byte for byte and not repaired or cut.
        const QByteArray damaged = fileContent(path);

        HistoryStore store(caseDir.path());
        QSignalSpy setAside(&store, &HistoryStore::damagedFileSetAside);
        const qint64 id = await(store.record(record()));
        ASSERT_TRUE(waitUntil([&] { return setAside.size() == 1; }));
        const QString asidePath = setAside.at(0).at(0).toString();
        EXPECT_EQ(store.setAsideFile(), asidePath);
        EXPECT_TRUE(asidePath.startsWith(path + QStringLiteral(".damaged-"))) << asidePath.toStdString();
        EXPECT_EQ(fileContent(asidePath), damaged);
        EXPECT_FALSE(setAside.at(0).at(1).toString().isEmpty());
        // The new history starts empty and keeps what it is given across a reopening.
        EXPECT_EQ(id, 1);
        const QList<HistoryEntry> entries = allEntries(store);
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries.at(0).id, id);
        // The old photos went aside with their database, so no new print takes an old print's photo.
        EXPECT_TRUE(
            QDir(caseDir.path()).entryList({ QStringLiteral("photos.damaged-*") }, QDir::Dirs).size() == 1);
    }
}

TEST_F(HistoryStoreTest, AnUnusableFolderOrALockedFileIsLeftAloneAndTheHistoryKeptInMemory)
{
    struct Case
    {
        const char *name;
        // Makes the folder unusable; returns what undoes it when the test is over.
        std::function<std::function<void()>(const QString &folder)> block;
    };
    const QList<Case> cases {
        { "the folder is a file",
            [](const QString &folder) {
                // With a plain file at the folder's own path, the folder can't be created, so
                // there is no place for a database at all.
                QFile file(folder);
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                return [] {};
            } },
        { "another process holds the file locked",
            [](const QString &folder) {
                {
                    // The temporary store lives until the end of this statement, so it has stored
                    // one print and closed again before the lock is taken. That print is the one
                    // looked for after the release.
                    HistoryStore(folder).record(record()).waitUntilFinished();
                }
                // Held by a shared pointer because the returned function must keep the connection,
                // and with it the lock, until it is called; a std::function also needs what it
                // captures to be copyable.
                auto db = std::make_shared<QSqlDatabase>(
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker")));
                db->setDatabaseName(folder + QLatin1Char('/') + HistoryStore::kDatabaseFileName);
                db->setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
                EXPECT_TRUE(db->open());
                QSqlQuery lock(*db);
                EXPECT_TRUE(lock.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")));
                // A plain BEGIN takes no lock until the first read or write. EXCLUSIVE takes it at
                // once, so the file is already locked when the store tries to open it.
                EXPECT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
                return std::function<void()>([db] {
                    QSqlQuery(*db).exec(QStringLiteral("ROLLBACK"));
                    db->close();
                    *db = QSqlDatabase();
                    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
                });
            } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseDir;
        const QString folder = caseDir.path() + QStringLiteral("/history");
        const std::function<void()> release = c.block(folder);
        {
            HistoryStore store(folder);
            QSignalSpy setAside(&store, &HistoryStore::damagedFileSetAside);
            QSignalSpy inMemory(&store, &HistoryStore::keptInMemoryOnly);
            PrintRecord r = record();
            r.photo = QByteArray("photo");
            const qint64 id = await(store.record(r));
            EXPECT_EQ(await(store.entry(id)).kind, QStringLiteral("standard"));
            // In memory the print itself is kept and can be read back, but its photo is not.
            EXPECT_FALSE(await(store.entry(id)).hasPhoto);
            EXPECT_TRUE(waitUntil([&] { return inMemory.size() == 1; }));
            EXPECT_TRUE(store.isInMemoryOnly());
            // A file that can't be reached is not a damaged one. Setting it aside would take a
            // good history away from whoever is using it.
            EXPECT_EQ(setAside.size(), 0);
        }
        release();
        EXPECT_EQ(QDir(folder).entryList({ QStringLiteral("*.damaged-*") }, QDir::AllEntries).size(), 0);
        // False in the first case, where the path is still the plain file and there is no history
        // to reopen.
        if (QFileInfo(folder).isDir()) {
            // The locked file kept its print, and serves again once it is free.
            HistoryStore reopened(folder);
            // One print, not two: the one recorded while the file was locked lived in that store's
            // memory and is not added to the file afterwards.
            EXPECT_EQ(allEntries(reopened).size(), 1);
        }
    }
}

// A print is one row from before its job exists: committed (another connection reads it) in state
// submitting, then given its job, state and photo by its outcome.
TEST_F(HistoryStoreTest, APrintRecordedBeforeItsJobIsOneRowThatItsOutcomeCompletes)
{
    HistoryStore store(folder());
    QSignalSpy added(&store, &HistoryStore::entryAdded);
    QSignalSpy changed(&store, &HistoryStore::entryChanged);
    PrintRecord r = record(QStringLiteral("strip"), {}, PrintState::queued);
    // This id is what ties the two calls together: recordSubmitting writes the row under it, and
    // recordSubmitted, given the same id, fills in that row and doesn't add another.
    r.submissionId = QUuid::createUuid();
    ASSERT_TRUE(await(store.recordSubmitting(r)));
    {
        // A separate connection sees only what has been committed, so finding the row here shows
        // that it would survive if the program ended before the job existed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("beside"));
        db.setDatabaseName(store.databasePath());
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT state, submission FROM prints")));
        ASSERT_TRUE(query.next());
        // The record said queued, yet the row says submitting: until the outcome is known, the
        // store writes its own state and not the one it was given.
        EXPECT_EQ(query.value(0).toString(), QStringLiteral("submitting"));
        EXPECT_EQ(QUuid(query.value(1).toString()), r.submissionId);
        EXPECT_FALSE(query.next());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("beside"));

    r.jobIds = { 31 };
    r.sheets = 1;
    r.photo = QByteArray("the photo");
    store.recordSubmitted(r);
    const QList<HistoryEntry> entries = allEntries(store);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.front().state, PrintState::queued);
    EXPECT_EQ(entries.front().jobIds, QList<int> { 31 });
    EXPECT_EQ(entries.front().sheets, 1u);
    EXPECT_EQ(entries.front().kind, QStringLiteral("strip"));
    EXPECT_EQ(await(store.photo(entries.front().id)), r.photo);
    EXPECT_EQ(await(store.unfinishedJobs()).size(), 1);
    // This run's submissions are never leftovers.
    EXPECT_TRUE(await(store.unsettledSubmissions()).isEmpty());
    // The row is signalled as added once, when it is first written, and its outcome arrives as a
    // change. A listener that took the outcome for a new print would show it twice.
    EXPECT_TRUE(waitUntil([&] { return changed.size() == 1; }));
    EXPECT_EQ(added.size(), 1);
}

// The database stops taking writes (another process holds its write lock) or the photo folder cannot be
// made (a file has its name) while prints go on: the operator is told once, only rows the database holds are
// listed or signalled, and once it can be written every print is there exactly once, with its photo.
TEST_F(HistoryStoreTest, WhatCannotBeWrittenIsHeldAndWrittenOnceItCan)
{
    struct Case
    {
        const char *name;
        HistoryStore::Storage storage;
        // Breaks the folder's writing; returns what mends it.
        std::function<std::function<void()>(HistoryStore &store)> block;
    };
    const QList<Case> cases {
        { "another process holds the write lock", HistoryStore::Storage::database,
            [](HistoryStore &store) {
                auto db = std::make_shared<QSqlDatabase>(
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer")));
                db->setDatabaseName(store.databasePath());
                db->setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
                EXPECT_TRUE(db->open());
                // The store is already open on this file, so unlike a lock held at launch this one
                // must not turn it to memory: it keeps its database and holds back what it can't
                // write.
                EXPECT_TRUE(QSqlQuery(*db).exec(QStringLiteral("BEGIN EXCLUSIVE")));
                return std::function<void()>([db] {
                    QSqlQuery(*db).exec(QStringLiteral("ROLLBACK"));
                    db->close();
                    *db = QSqlDatabase();
                    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
                });
            } },
        { "a file where the photo folder belongs", HistoryStore::Storage::photos,
            [](HistoryStore &store) {
                const QString photos = store.folder() + QLatin1Char('/') + HistoryStore::kPhotoFolderName;
                // This also deletes the photo of the print recorded before the block, which is why
                // the checks at the end look at the photos of the three later prints only.
                EXPECT_TRUE(QDir(photos).removeRecursively());
                QFile blocker(photos);
                EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
                return std::function<void()>([photos] { QFile::remove(photos); });
            } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseDir;
        HistoryStore store(caseDir.path());
        QSignalSpy failed(&store, &HistoryStore::writingFailed);
        QSignalSpy recovered(&store, &HistoryStore::writingRecovered);
        QSignalSpy added(&store, &HistoryStore::entryAdded);
        PrintRecord before = record();
        before.photo = QByteArray("photo before");
        await(store.record(before));
        const std::function<void()> release = c.block(store);

        QList<PrintRecord> during;
        for (int i = 0; i < 3; ++i) {
            PrintRecord r = record(QStringLiteral("standard"), {}, PrintState::queued);
            r.submissionId = QUuid::createUuid();
            r.userID = QStringLiteral("during-%1").arg(i);
            // The result tells whether the row is in the database: false while another connection
            // holds the write lock, true when only the photo folder is blocked.
            EXPECT_EQ(await(store.recordSubmitting(r)), c.storage == HistoryStore::Storage::photos);
            r.jobIds = { 100 + i };
            r.photo = QByteArrayLiteral("photo ") + QByteArray::number(i);
            store.recordSubmitted(r);
            during.append(r);
        }
        const QList<HistoryEntry> meanwhile = allEntries(store);
        EXPECT_TRUE(waitUntil([&] { return failed.size() == 1; }));
        ASSERT_EQ(failed.size(), 1);
        EXPECT_EQ(failed.front().at(0).value<HistoryStore::Storage>(), c.storage);
        EXPECT_FALSE(failed.front().at(1).toString().isEmpty());
        if (c.storage == HistoryStore::Storage::database) {
            // Just the print from before the block. The three held ones have no row yet and so no
            // id that a listener could rely on.
            EXPECT_EQ(meanwhile.size(), 1) << "a print not in the database was listed";
            EXPECT_EQ(added.size(), 1) << "a print not in the database was signalled";
        } else {
            EXPECT_EQ(meanwhile.size(), 4);
            // Held photos still serve a reprint.
            EXPECT_EQ(await(store.photo(meanwhile.front().id)), during.back().photo);
        }

        release();
        // Nothing tells the store that the block is gone; it finds out by trying again. The wait
        // therefore spans three retry intervals rather than the usual time.
        EXPECT_TRUE(waitUntil([&] { return recovered.size() == 1; }, 3 * HistoryStore::kRetryInterval));
        EXPECT_EQ(failed.size(), 1) << "told more than once";
        const QList<HistoryEntry> after = allEntries(store);
        ASSERT_EQ(after.size(), 4);
        for (int i = 0; i < during.size(); ++i) {
            // Newest first again: with three prints, i = 0 is at index 2 and i = 2 at index 0.
            // Index 3 is the print from before the block.
            const HistoryEntry &entry = after.at(during.size() - 1 - i);
            EXPECT_EQ(entry.userID, during[i].userID);
            EXPECT_EQ(entry.state, PrintState::queued);
            EXPECT_EQ(entry.jobIds, during[i].jobIds);
            EXPECT_TRUE(entry.hasPhoto);
            EXPECT_EQ(await(store.photo(entry.id)), during[i].photo);
        }
        // One for each print in both cases. With the database locked, the three signals came only
        // after the release; with the photo folder blocked, the rows were written and signalled at
        // once.
        EXPECT_EQ(added.size(), 4);
    }
}

TEST_F(HistoryStoreTest, MigratesEveryEarlierVersionToTheCurrentOne)
{
    for (int from : { 0, 1, 2 }) {
        SCOPED_TRACE(from);
        QTemporaryDir caseDir;
        const QString path = caseDir.path() + QLatin1Char('/') + HistoryStore::kDatabaseFileName;
        const QString connection = QStringLiteral("old-%1").arg(from);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(path);
            ASSERT_TRUE(db.open());
            QString error;
            // The third argument stops the migration at that version, so the old files are built
            // by the same steps that the store later continues from, and not from a copy of an old
            // schema kept here.
            ASSERT_TRUE(HistorySchema::migrate(db, error, from)) << error.toStdString();
            EXPECT_EQ(HistorySchema::version(db), from);
            if (from == 1) {
                // A row as the first version wrote it.
                QSqlQuery insert(db);
                ASSERT_TRUE(insert.exec(QStringLiteral(
                    "INSERT INTO prints (time, transport, kind, copies, sheets, printer, state)"
                    " VALUES (1700000000000, 'wifi', 'strip', 4, 2, 'framelight-b', 'queued')")));
                // The 1 is the id of the print inserted just above, the first row of an empty
                // table, and 77 is its job.
                ASSERT_TRUE(insert.exec(QStringLiteral("INSERT INTO jobs VALUES (1, 77, 'queued')")));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);

        {
            HistoryStore store(caseDir.path());
            QSignalSpy setAside(&store, &HistoryStore::damagedFileSetAside);
            const QList<HistoryEntry> entries = allEntries(store);
            ASSERT_EQ(entries.size(), from == 1 ? 1 : 0);
            if (from == 1) {
                EXPECT_EQ(entries.at(0).kind, QStringLiteral("strip"));
                EXPECT_EQ(entries.at(0).copies, 4u);
                EXPECT_EQ(entries.at(0).jobIds, QList<int> { 77 });
                EXPECT_FALSE(entries.at(0).hasPhoto);
                EXPECT_EQ(await(store.unfinishedJobs()).size(), 1);
            }
            // What the later versions added works on the migrated file.
            PrintRecord r = record();
            r.photo = QByteArray("photo bytes");
            const qint64 id = await(store.record(r));
            EXPECT_EQ(await(store.photo(id)), r.photo);
            EXPECT_TRUE(await(store.startNewEvent()).isValid());
            // Gives a late signal time to arrive. Without this, the count below could be 0 merely
            // because the event loop had not run yet.
            testsupport::runEventLoopFor(std::chrono::milliseconds(50));
            EXPECT_EQ(setAside.size(), 0);
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        EXPECT_EQ(HistorySchema::version(db), HistorySchema::kCurrentVersion);
        db.close();
        // The handle is replaced by an empty one because Qt warns, and leaves queries unusable,
        // when a connection is removed while a handle to it still exists.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
    }
}

TEST_F(HistoryStoreTest, TotalsCountTheEventsPrintsByPrinterAndKind)
{
    // Held by pointer so that the test can close the store and open the folder again halfway
    // through.
    auto store = std::make_unique<HistoryStore>(folder());
    const auto add
        = [&](const char *printer, const char *kind, quint64 copies, quint64 sheets, PrintState state) {
              PrintRecord r = record(QString::fromLatin1(kind), {}, state);
              r.printer = QString::fromLatin1(printer);
              r.copies = copies;
              r.sheets = sheets;
              await(store->record(r));
          };
    add("a", "standard", 5, 5, PrintState::completed); // before the event
    EXPECT_FALSE(await(store->eventStart()).isValid());
    // Each add waits for its print to be stored, so the first one is surely before this start and
    // the others after it.
    const QDateTime eventStart = await(store->startNewEvent());
    add("a", "standard", 2, 2, PrintState::completed);
    add("a", "strip", 4, 2, PrintState::printing);
    add("b", "strip", 2, 1, PrintState::queued);
    add("b", "standard", 9, 9, PrintState::failed);
    add("b", "standard", 7, 7, PrintState::cancelled);

    const HistoryTotals totals = await(store->totals());
    EXPECT_EQ(totals.since, eventStart);
    // A count is prints, copies and sheets. Since the start, 2 + 4 + 2 copies make 8 and 2 + 2 + 1
    // sheets make 5. The failed print's 9 and the cancelled one's 7 are left out, while those
    // still queued or printing count.
    EXPECT_EQ(totals.all, (HistoryTotals::Count { 3, 8, 5 }));
    EXPECT_EQ(totals.byPrinter.value(QStringLiteral("a")), (HistoryTotals::Count { 2, 6, 4 }));
    EXPECT_EQ(totals.byPrinter.value(QStringLiteral("b")), (HistoryTotals::Count { 1, 2, 1 }));
    EXPECT_EQ(totals.byKind.value(QStringLiteral("standard")), (HistoryTotals::Count { 1, 2, 2 }));
    EXPECT_EQ(totals.byKind.value(QStringLiteral("strip")), (HistoryTotals::Count { 2, 6, 3 }));
    // The whole history stays, and the event's start is kept across launches.
    EXPECT_EQ(await(store->totals(QDateTime())).all, (HistoryTotals::Count { 4, 13, 10 }));
    // The old store must be gone before the new one is made. Assigning directly would construct
    // the second while the first still had the database open.
    store.reset();
    store = std::make_unique<HistoryStore>(folder());
    EXPECT_EQ(await(store->eventStart()), eventStart);
    EXPECT_EQ(await(store->totals()).all, (HistoryTotals::Count { 3, 8, 5 }));
}

TEST_F(HistoryStoreTest, ClearKeepsOnlyPrintsStillQueuedOrPrintingWithTheirPhotos)
{
    HistoryStore store(folder());
    QSignalSpy cleared(&store, &HistoryStore::historyCleared);
    QHash<qint64, PrintState> states;
    for (PrintState state : { PrintState::queued, PrintState::completed, PrintState::printing,
             PrintState::failed, PrintState::cancelled }) {
        PrintRecord r = record(QStringLiteral("standard"), { int(states.size()) + 1 }, state);
        r.photo = QByteArray(10, 'c');
        states.insert(await(store.record(r)), state);
    }
    // A stray file of a write that never made it to the database goes too.
    QFile stray(folder() + QStringLiteral("/photos/999.jpg"));
    // Opening for writing is enough to create the file. No print here has the id 999, so no row
    // points to it.
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();

    await(store.clear());
    EXPECT_TRUE(waitUntil([&] { return cleared.size() == 1; }));
    const QList<HistoryEntry> entries = allEntries(store);
    ASSERT_EQ(entries.size(), 2);
    for (const HistoryEntry &entry : entries) {
        EXPECT_TRUE(isUnfinished(entry.state));
        EXPECT_TRUE(entry.hasPhoto);
        EXPECT_EQ(await(store.photo(entry.id)), QByteArray(10, 'c'));
    }
    // Of six files, five photos and the stray one, the two that belong to the queued and the
    // printing print are left.
    EXPECT_EQ(QDir(folder() + QStringLiteral("/photos")).entryList(QDir::Files).size(), 2);
}

} // namespace
