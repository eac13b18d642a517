#pragma once

#include "printbackend.h"
#include "printerror.h"

#include <QSet>
#include <QThread>

#include <atomic>
#include <mutex>
#include <vector>

namespace testfakes {

/// A print back end that records every job, and the thread that ran it, instead of printing it. Its default
/// print info is `defaultInfo`, the printers it knows are `knownPrinters` (set both before use); a job fails
/// while `fail` is set, with an error of a driver's own domain (which Printer must turn into
/// PrintError::unknown). Any thread.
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
        m_records.push_back({ job, QThread::currentThread() });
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

private:
    mutable std::mutex m_mutex;
    std::vector<Record> m_records;
};

} // namespace testfakes
