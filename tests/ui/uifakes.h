#pragma once

#include "analyticsservice.h"
#include "dialogrunner.h"
#include "fakeprintbackend.h"
#include "fakeprintserver.h"
#include "netservice.h"
#include "netservicedelegate.h"
#include "netservicepublisher.h"
#include "printbackend.h"
#include "printerror.h"
#include "printserver.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace uifakes {

/// When each fake saw what, on one clock, so tests can check order and delays.
struct Journal
{
    struct Entry
    {
        QString what;
        qint64 atMs;
    };
    QElapsedTimer clock;
    std::vector<Entry> entries;

    Journal() { clock.start(); }
    void add(const QString &what) { entries.push_back({ what, clock.elapsed() }); }
    int count(const QString &what) const
    {
        return int(
            std::count_if(entries.begin(), entries.end(), [&](const Entry &e) { return e.what == what; }));
    }
    std::optional<qint64> firstAfter(const QString &what, qint64 afterMs) const
    {
        for (const Entry &entry : entries) {
            if (entry.what == what && entry.atMs >= afterMs) {
                return entry.atMs;
            }
        }
        return std::nullopt;
    }
};

/// The shared fake transport, telling its starts and renames to a journal.
class FakePrintServer : public testfakes::FakePrintServer
{
public:
    FakePrintServer(QString name, Journal *journal)
        : testfakes::FakePrintServer(std::move(name), [journal](const QString &what) { journal->add(what); })
    { }
};

/// One registration of the fake publisher: reports its outcome from the event loop, as a responder would.
class FakeNetService : public NetService
{
public:
    FakeNetService(QString name, quint16 port, std::optional<int> failureCode, Journal *journal)
        : m_name(std::move(name))
        , m_port(port)
        , m_failureCode(failureCode)
        , m_journal(journal)
    { }
    ~FakeNetService() override { *m_alive = false; }

    QString domain() const override { return QStringLiteral("local."); }
    QString type() const override { return QStringLiteral("_vantrel_2._tcp"); }
    QString name() const override { return m_name; }
    quint16 port() const override { return m_port; }
    void setDelegate(NetServiceDelegate *delegate) override { m_delegate = delegate; }
    NetServiceDelegate *delegate() const override { return m_delegate; }
    void publish() override
    {
        m_journal->add(QStringLiteral("publish ") + m_name);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive = m_alive] {
                if (!*alive || m_delegate == nullptr) {
                    return;
                }
                if (m_failureCode) {
                    m_delegate->netServiceDidNotPublish(*this,
                        { { QString::fromLatin1(NetServiceDelegate::kErrorCodeKey), *m_failureCode } });
                } else {
                    m_delegate->netServiceDidPublish(*this);
                }
            },
            Qt::QueuedConnection);
    }
    void stop() override { m_journal->add(QStringLiteral("stop ") + m_name); }

private:
    QString m_name;
    quint16 m_port;
    std::optional<int> m_failureCode;
    Journal *m_journal;
    NetServiceDelegate *m_delegate = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

/// Makes FakeNetServices; each publication fails with the next code of `failureCodes` while there is one.
class FakeNetServicePublisher : public NetServicePublisher
{
public:
    explicit FakeNetServicePublisher(Journal *journal)
        : m_journal(journal)
    { }

    std::unique_ptr<NetService> makeService(
        const QString &, const QString &, const QString &name, quint16 port) override
    {
        std::optional<int> failure;
        if (!failureCodes->empty()) {
            failure = failureCodes->front();
            failureCodes->pop_front();
        }
        return std::make_unique<FakeNetService>(name, port, failure, m_journal);
    }

    std::shared_ptr<std::deque<int>> failureCodes = std::make_shared<std::deque<int>>();

private:
    Journal *m_journal;
};

/// Records the events and errors it is given.
class FakeAnalyticsService : public AnalyticsService
{
public:
    struct Event
    {
        QString name;
        QVariantMap attributes;
    };

    void logEvent(const QString &name, const QVariantMap &attributes) override
    {
        events->push_back({ name, attributes });
    }
    void recordNonFatalError(const Error &error) override { errors->push_back(error); }

    std::shared_ptr<std::vector<Event>> events = std::make_shared<std::vector<Event>>();
    std::shared_ptr<std::vector<Error>> errors = std::make_shared<std::vector<Error>>();
};

/// The shared fake back end, with the test queues' names: framelight-a is the default, framelight-b exists
/// too. It keeps no photo: the window's tests count the decoder's places.
inline std::shared_ptr<testfakes::FakePrintBackend> makeFakePrintBackend()
{
    auto backend = std::make_shared<testfakes::FakePrintBackend>();
    backend->keepImages = false;
    backend->defaultInfo.setPrinterName(QStringLiteral("framelight-a"));
    backend->knownPrinters = { QStringLiteral("framelight-a"), QStringLiteral("framelight-b") };
    return backend;
}

/// Answers each dialog with the next scripted answer; a dialog without an answer fails the test and is
/// cancelled.
class ScriptedDialogRunner : public DialogRunner
{
public:
    using Answer = std::function<int(QDialog &)>;

    int run(QDialog &dialog) override
    {
        ++*runs;
        if (answers->empty()) {
            ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
            return QDialog::Rejected;
        }
        Answer answer = std::move(answers->front());
        answers->pop_front();
        return answer(dialog);
    }

    std::shared_ptr<std::deque<Answer>> answers = std::make_shared<std::deque<Answer>>();
    std::shared_ptr<int> runs = std::make_shared<int>(0);
};

} // namespace uifakes
