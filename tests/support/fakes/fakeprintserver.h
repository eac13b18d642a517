#pragma once

#include "printserver.h"

#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace testfakes {

/// A transport that records its starts and renames and fails to start while `startError` is set. Each start
/// is told to `record` as "<name> start" and each rename as "<name> renamed <new name>", so that the calls
/// to several fakes can be checked in one order. The installed handler may be read from any thread, the
/// rest only from the test's.
class FakePrintServer : public PrintServer
{
public:
    using Record = std::function<void(const QString &what)>;

    FakePrintServer(QString name, Record record)
        : m_name(std::move(name))
        , m_record(std::move(record))
    { }

    QString name() const override { return m_name; }
    QString serverName() const override { return m_serverName; }
    void setServerName(const QString &serverName) override
    {
        m_serverName = serverName;
        m_record(m_name + QStringLiteral(" renamed ") + serverName);
    }
    bool isStarted() const override { return m_started; }
    std::optional<Error> start() override
    {
        m_record(m_name + QStringLiteral(" start"));
        if (startError) {
            return startError;
        }
        m_started = true;
        return std::nullopt;
    }
    void setPrintRequestHandler(PrintRequestHandler handler) override
    {
        std::lock_guard guard(m_mutex);
        m_handler = std::move(handler);
    }
    /// The handler last installed; empty before any.
    PrintRequestHandler handler() const
    {
        std::lock_guard guard(m_mutex);
        return m_handler;
    }

    std::optional<Error> startError;

private:
    QString m_name;
    QString m_serverName;
    bool m_started = false;
    Record m_record;
    mutable std::mutex m_mutex;
    PrintRequestHandler m_handler;
};

} // namespace testfakes
