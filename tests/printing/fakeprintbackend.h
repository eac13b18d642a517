/*
 * run() stores each job with its calling thread under a mutex, then answers by the fail flag.
 * records() copies the list under the same mutex, so it can be read while jobs arrive on other
 * threads. defaultInfo and knownPrinters have no lock: set them before another thread uses the
 * back end.
 */
#pragma once

#include "printbackend.h"
#include "printerror.h"

#include <QSet>
#include <QThread>

#include <atomic>
#include <mutex>
#include <vector>

/// A print back end that records every job instead of printing it, and answers with a set outcome.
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
    mutable std::atomic<int> defaultInfoCalls = 0;

    PrintInfo defaultPrintInfo() const override
    {
        ++defaultInfoCalls;
        return defaultInfo;
    }
    bool printerExists(const QString &name) const override { return knownPrinters.contains(name); }
    std::variant<PrintReceipt, Error> run(const PrintJob &job) override
    {
        std::lock_guard guard(m_mutex);
        // Stored before fail is looked at, so refused jobs show up in records() too.
        m_records.push_back({ job, QThread::currentThread() });
        if (fail) {
            return Error(QStringLiteral("SomeDriverDomain"), 42, QStringLiteral("the printer is on fire"));
        }
        // Counts refused jobs as well: a success after one failure gets 2.
        return PrintReceipt { int(m_records.size()), QString() };
    }

    std::vector<Record> records() const
    {
        std::lock_guard guard(m_mutex);
        return m_records;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Record> m_records;
};
