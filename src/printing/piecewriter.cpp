/*
 * Passes pieces from the caller to a writer thread through a single slot, `m_waiting`. One mutex
 * guards the shared state, and one condition variable signals both ways: slot filled or stream
 * finished to run(), slot freed or write failed to write(). finish() joins the thread before it
 * reads the outcome.
 */
#include "piecewriter.h"

#include <system_error>
#include <utility>

PieceWriter::PieceWriter(Write write)
    : m_write(std::move(write))
{
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error &) {
        // No thread to be had: write() writes each piece itself.
    }
}

PieceWriter::~PieceWriter()
{
    finish();
}

QByteArray PieceWriter::emptyPiece()
{
    std::lock_guard lock(m_mutex);
    QByteArray piece = std::move(m_spare);
    piece.resize(0);
    return piece;
}

bool PieceWriter::write(QByteArray piece)
{
    std::unique_lock lock(m_mutex);
    if (!m_thread.joinable()) {
        if (!m_failed) {
            writeNow(piece, lock);
        }
        m_spare = std::move(piece);
        return !m_failed;
    }
    // `m_failed` must end the wait too: after a failure run() returns and would never free the
    // slot.
    m_changed.wait(lock, [&] { return !m_waiting || m_failed; });
    if (m_failed) {
        return false;
    }
    m_waiting = std::move(piece);
    m_changed.notify_all();
    return true;
}

bool PieceWriter::finish(QString *reason)
{
    if (m_thread.joinable()) {
        {
            // Released before join(), because run() needs the mutex to wake up and end.
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    if (reason != nullptr) {
        *reason = m_reason;
    }
    return !m_failed;
}

void PieceWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_waiting || m_finished; });
        // The slot decides, not `m_finished`, so a piece queued just before finish() is still
        // written.
        if (!m_waiting) {
            return;
        }
        QByteArray piece = std::move(*m_waiting);
        // A moved-from optional still holds a value; without the reset the slot would look full.
        m_waiting.reset();
        m_changed.notify_all();
        writeNow(piece, lock);
        m_spare = std::move(piece);
        if (m_failed) {
            m_changed.notify_all();
            return;
        }
    }
}

void PieceWriter::writeNow(const QByteArray &piece, std::unique_lock<std::mutex> &lock)
{
    lock.unlock();
    QString reason;
    const bool written = m_write(piece, reason);
    lock.lock();
    if (!written) {
        m_failed = true;
        m_reason = std::move(reason);
    }
}
