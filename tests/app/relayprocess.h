#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace relaytest {

/// The environment the end-to-end tests need: the private services of scripts/testenv. Every check that needs
/// one of them calls this first and fails (never skips) outside it.
::testing::AssertionResult insideTestEnvironment();

/// A folder of its own under the test environment's temporary folder.
QString freshFolder(const QString &name);

/// One run of the real build/framelight-relay with the given XDG folders (its preferences and its reporter's
/// log) and usbmuxd socket.
class RelayProcess
{
public:
    RelayProcess(QString configHome, QString dataHome, QString usbmuxdSocket);
    ~RelayProcess();

    /// Command-line arguments for the next start.
    void setArguments(const QStringList &arguments);
    /// Sets (or, with no value, removes) a variable of the relay's environment for the next start.
    void setEnvironmentVariable(const QString &name, const std::optional<QString> &value);

    /// Starts it and waits until port 11000 accepts connections.
    ::testing::AssertionResult start();
    /// Starts it without waiting for anything.
    ::testing::AssertionResult launch();
    /// SIGTERM, then waits for the end; the exit code, or nothing when it did not end normally.
    std::optional<int> stop();
    /// Waits for the end without a signal; the exit code, or nothing when it did not end normally in time.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    QString output() const;
    QString reportLogPath() const;

private:
    QString m_configHome;
    QString m_dataHome;
    QString m_usbmuxdSocket;
    QProcess m_process;
    mutable QByteArray m_output;
};

/// A small PNG, base64-encoded as a capture app sends it.
QByteArray photoBase64();

struct HttpReply
{
    int status = 0;
    QJsonObject body;
};

/// A multipart POST to http://127.0.0.1:11000/print/image with `imageBase64` (by default a small PNG's) as
/// "image" and the given text fields, sent by curl.
std::optional<HttpReply> postPhoto(
    const QList<std::pair<QString, QString>> &fields, const QByteArray &imageBase64 = photoBase64());

/// The ids of the jobs CUPS knows on `queue` (all states).
QStringList jobsOn(const QString &queue);
/// The "copies" the page log recorded for a job, waiting up to 10 s for its line.
std::optional<int> loggedCopies(const QString &queue, const QString &jobId);

/// The services of type _vantrel_2._tcp that avahi resolves, as "name port" (name unescaped).
QStringList browseRelayServices();

/// Every record of a reporter log.
QList<QJsonObject> reportLines(const QString &logPath);
/// The "image_printed" events of a reporter log.
QList<QJsonObject> imagePrintedEvents(const QString &logPath);

/// Runs `program` with `arguments`, returns its standard output (nothing when it failed to run or timed out).
std::optional<QByteArray> run(const QString &program, const QStringList &arguments,
    std::chrono::milliseconds timeout = std::chrono::seconds(30));

} // namespace relaytest
