#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

/// Hands the pieces of a stream to a writer on a thread of its own, in order, so that the next piece is made
/// while the last is written (the scheduler reads a page of raster about twice as long as the relay takes to
/// draw it). One piece waits while one is written; a written piece comes back to be filled again. Without a
/// thread to be had, each piece is written as it is handed over.
///
/// One thread hands the pieces over. The Write function runs on the writer's thread: what it uses (the
/// scheduler's connection) is not the caller's to touch again until finish() has returned.
class PieceWriter
{
public:
    /// Writes one piece; false, with `reason` set, when it could not (no piece is written after that).
    using Write = std::function<bool(const QByteArray &piece, QString &reason)>;

    explicit PieceWriter(Write write);
    /// Finishes (see finish()).
    ~PieceWriter();
    PieceWriter(const PieceWriter &) = delete;
    PieceWriter &operator=(const PieceWriter &) = delete;

    /// An empty piece to fill, with the room of one written before where there is one.
    QByteArray emptyPiece();

    /// Queues `piece` behind the one being written, waiting while another already waits. False once a piece
    /// could not be written: the rest need not be made.
    bool write(QByteArray piece);

    /// Waits until every piece handed over is written. True when all were; else false, and `reason` (when
    /// given) says why the first that failed did.
    bool finish(QString *reason = nullptr);

private:
    void run();
    /// Writes `piece` with `lock` released, and notes how it went.
    void writeNow(const QByteArray &piece, std::unique_lock<std::mutex> &lock);

    const Write m_write;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<QByteArray> m_waiting;
    QByteArray m_spare;
    bool m_finished = false;
    bool m_failed = false;
    QString m_reason;
    std::thread m_thread;
};
