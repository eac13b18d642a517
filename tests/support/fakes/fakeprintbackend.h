#pragma once

#include "printbackend.h"
#include "printerror.h"

#include <QCoreApplication>
#include <QSet>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace testfakes {

/// A print back end that records every job, and the thread that ran it, instead of printing it. Its default
/// print info is `defaultInfo`, the printers it knows are `knownPrinters` (set both before use); a job fails
/// while `fail` is set, with an error of a driver's own domain (which Printer must turn into
/// PrintError::unknown). While its gate is closed, jobs wait in run() before they print, and are given up
/// there once they are no longer wanted. Any thread.
class FakePrintBackend : public PrintBackend
{
public:
    struct Record
    {
        PrintJob job;
        QThread *thread = nullptr;
    };

    PrintInfo defaultInfo;
    QSet<QString> knownPrinters;
    std::atomic<bool> fail = false;
    /// Whether the records keep each job's image. A kept image is a decoded photo still held: tests of the
    /// decoder's limit on photos in memory record jobs without theirs.
    bool keepImages = true;
    mutable std::atomic<int> defaultInfoCalls = 0;
    /// Questions to the print system asked on the main thread, where a slow cupsd would freeze the window.
    mutable std::atomic<int> queriesOnMainThread = 0;
    /// Jobs inside run() now, waiting at the gate or printing.
    std::atomic<int> running = 0;
    /// Jobs given up at the gate because nobody wanted them any more (PrintJob::stillWanted).
    std::atomic<int> givenUp = 0;

    PrintInfo defaultPrintInfo() const override
    {
        ++defaultInfoCalls;
        countQuery();
        return defaultInfo;
    }
    bool printerExists(const QString &name) const override
    {
        countQuery();
        return knownPrinters.contains(name);
    }
    std::variant<PrintReceipt, Error> run(const PrintJob &job) override
    {
        ++running;
        {
            // Like the scheduler's wait, a job nobody wants any more is given up at the gate.
            std::unique_lock lock(m_gateMutex);
            while (
                !m_gateOpened.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_gateOpen; })) {
                if (job.stillWanted && !job.stillWanted()) {
                    --running;
                    ++givenUp;
                    return PrintError::unknown();
                }
            }
        }
        --running;
        std::lock_guard guard(m_mutex);
        m_records.push_back({ keepImages
                ? job
                : PrintJob { job.printInfo, PrintView(QImage(), job.view.bounds(), job.view.imageFrames()) },
            QThread::currentThread() });
        if (fail) {
            return Error(QStringLiteral("SomeDriverDomain"), 42, QStringLiteral("the printer is on fire"));
        }
        return PrintReceipt { int(m_records.size()), QString() };
    }

    std::vector<Record> records() const
    {
        std::lock_guard guard(m_mutex);
        return m_records;
    }
    int jobs() const { return int(records().size()); }

    void setGateOpen(bool open)
    {
        {
            std::lock_guard lock(m_gateMutex);
            m_gateOpen = open;
        }
        m_gateOpened.notify_all();
    }

private:
    void countQuery() const
    {
        if (QCoreApplication::instance() != nullptr
            && QThread::currentThread() == QCoreApplication::instance()->thread()) {
            ++queriesOnMainThread;
        }
    }

    mutable std::mutex m_mutex;
    std::vector<Record> m_records;
    std::mutex m_gateMutex;
    std::condition_variable m_gateOpened;
    bool m_gateOpen = true;
};

} // namespace testfakes
