#pragma once

#include "simulateddeviceconnection.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

// Helpers for the load and fault tests; used from the test thread and from the client threads they start.
namespace faulttest {

/// The pid of the one framelight-relay process running in the test environment, if there is one.
std::optional<qint64> relayPid();
/// A "VmHWM" (peak) or "VmRSS" (current) figure of /proc/<pid>/status, in KiB.
std::optional<qint64> memoryKiB(qint64 pid, const char *field);

/// Runs a program to its end; true when it exited with status 0.
bool succeeds(const QString &program, const QStringList &arguments);
/// Runs `"$FRAMELIGHT_TEST_SERVICE_CTL" <action> <service>`; true when it succeeded.
bool serviceCtl(const QString &action, const QString &service);

/// The jobs now on `queue` that were not in `before`.
QStringList newJobsOn(const QString &queue, const QStringList &before);
/// Whether cupsd kept the document of a job of the raw queues.
bool documentKept(const QString &jobId);

/// How many lines the page log holds for each job of `queue` (one per job on the raw queues).
std::map<QString, int> pageLogLines(const QString &queue);

/// The "user_id" of every "image_printed" event in a reporter log.
QStringList printedUserIds(const QString &reportLogPath);

/// A print request frame's JSON with the small photo, as a capture app sends it.
QByteArray usbPrintRequest(const QString &userId, const QString &deviceId);
/// Sends the handshake on a fresh channel and checks the relay's answer.
bool handshake(testsupport::SimulatedDeviceConnection &device);

/// The reply the relay gives a print request over USB: 424, or 421 with its error JSON.
struct UsbReply
{
    quint32 type = 0;
    quint32 tag = 0;
    QJsonObject error;
};
std::optional<UsbReply> readUsbReply(testsupport::SimulatedDeviceConnection &device);

/// Posts the base64 photo kept in `imageFile` as a standard print by curl; the HTTP status, 0 for none.
int postPhotoFile(const QString &imageFile, const QString &userId);

/// A whole multipart POST to /print/image as raw bytes, a standard print with the given user id, image
/// (by default the small photo) and copies.
QByteArray rawMultipartPost(const QString &userId, const QByteArray &imageBase64 = {},
    const QByteArray &copies = QByteArrayLiteral("1"));

} // namespace faulttest
