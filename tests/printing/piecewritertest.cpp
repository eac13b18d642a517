/*
 * Checks that PieceWriter runs the write function it is given on a thread other than the caller's,
 * keeps the pieces in order, lets only one wait and passes on a failure. Each test hands pieces
 * over with write() and then calls finish(), which waits for the last of them, before it judges
 * the final outcome.
 */
#include "piecewriter.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace {

QByteArray pieceNumber(int n)
{
    // The number 7 gives 1000 bytes and 12 gives 2000, so a piece that is swapped, cut short or
    // mixed with an earlier one fails the comparison.
    return QByteArray::number(n).repeated(1000);
}

} // namespace

TEST(PieceWriter, WritesEveryPieceInOrderWhileTheNextIsMade)
{
    QList<QByteArray> written;
    std::thread::id writerThread;
    PieceWriter writer([&](const QByteArray &piece, QString &) {
        written.append(piece);
        // Neither variable has a lock, so the test may read them only after finish() has returned.
        writerThread = std::this_thread::get_id();
        return true;
    });
    for (int n = 0; n < 50; ++n) {
        QByteArray piece = writer.emptyPiece();
        EXPECT_TRUE(piece.isEmpty());
        piece.append(pieceNumber(n));
        ASSERT_TRUE(writer.write(std::move(piece)));
    }
    QString reason;
    ASSERT_TRUE(writer.finish(&reason));
    EXPECT_TRUE(reason.isEmpty());
    ASSERT_EQ(written.size(), 50);
    for (int n = 0; n < 50; ++n) {
        EXPECT_EQ(written[n], pieceNumber(n)) << n;
    }
    EXPECT_NE(writerThread, std::this_thread::get_id());
}

TEST(PieceWriter, OnlyOnePieceWaitsWhileOneIsWritten)
{
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::atomic<int> finished = 0;
    PieceWriter writer([&](const QByteArray &, QString &) {
        open.wait();
        ++finished;
        return true;
    });
    ASSERT_TRUE(writer.write(pieceNumber(1)));
    ASSERT_TRUE(writer.write(pieceNumber(2)));
    // The third piece is taken only once the first is written and the second has left its place.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate.set_value();
    });
    ASSERT_TRUE(writer.write(pieceNumber(3)));
    // At least 1 rather than exactly 1: once the gate is open, the second piece may also be done
    // before this thread looks.
    EXPECT_GE(finished.load(), 1);
    EXPECT_TRUE(writer.finish());
    EXPECT_EQ(finished.load(), 3);
    opener.join();
}

TEST(PieceWriter, AFailedPieceEndsTheWritingAndSaysWhy)
{
    std::mutex mutex;
    QList<QByteArray> tried;
    PieceWriter writer([&](const QByteArray &piece, QString &reason) {
        std::lock_guard lock(mutex);
        tried.append(piece);
        if (tried.size() == 2) {
            reason = QStringLiteral("the scheduler went away");
            return false;
        }
        return true;
    });
    int handedOver = 0;
    // The bound of 100 ends the loop even if write() never reports the failure.
    while (handedOver < 100 && writer.write(pieceNumber(handedOver))) {
        ++handedOver;
    }
    // The maker hears of the failure within a piece or two, and nothing after the failed piece is written.
    EXPECT_LE(handedOver, 4);
    QString reason;
    EXPECT_FALSE(writer.finish(&reason));
    EXPECT_EQ(reason, QStringLiteral("the scheduler went away"));
    std::lock_guard lock(mutex);
    ASSERT_EQ(tried.size(), 2);
    EXPECT_EQ(tried[1], pieceNumber(1));
}
