#pragma once

#include "historyentry.h"
#include "historystore.h"
#include "qtestsupport.h"
#include "task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace historytest {

/// The value of a task the store or tracker ends on its own thread; a failed test without one.
template<class T> T await(const Task<T> &task)
{
    task.waitUntilFinished();
    EXPECT_TRUE(task.isCompleted()) << (task.error() ? task.error()->localizedDescription().toStdString()
                                                     : "");
    return task.result().value_or(T {});
}

inline PrintRecord record(const QString &kind = QStringLiteral("standard"), QList<int> jobIds = {},
    PrintState state = PrintState::completed)
{
    PrintRecord record;
    record.kind = kind;
    record.copies = 2;
    record.sheets = 2;
    record.printer = QStringLiteral("framelight-a");
    record.jobIds = std::move(jobIds);
    record.state = state;
    return record;
}

/// Every stored print, newest first.
inline QList<HistoryEntry> allEntries(HistoryStore &store)
{
    return await(store.entries(std::nullopt, 100000));
}

/// A folder of its own for each test's store.
class StoreTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString folder() const { return dir.path() + QStringLiteral("/history"); }

    QTemporaryDir dir;
};

} // namespace historytest
