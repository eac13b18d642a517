#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

/// How a request reached the relay.
enum class RequestTransport
{
    wifi,
    usb,
};

/// One request from a capture app to print one image. An immutable value: copies share the decoded image,
/// which is never changed, so copies may be used on different threads.
class PrintRequest
{
public:
    PrintRequest(QImage image, QString type, quint64 numberOfCopies, std::optional<QString> userID,
        std::optional<QString> appVersion, std::optional<QString> deviceID)
        : m_image(std::move(image))
        , m_type(std::move(type))
        , m_numberOfCopies(numberOfCopies)
        , m_userID(bounded(std::move(userID)))
        , m_appVersion(bounded(std::move(appVersion)))
        , m_deviceID(bounded(std::move(deviceID)))
    { }

    /// The most characters of an app's id (user, app version, device) the relay keeps: they go into the
    /// history, the local report and the log, and an app could send megabytes of one.
    static constexpr qsizetype kMostIdCharacters = 256;
    /// `id` cut to kMostIdCharacters, never between the two halves of a character outside the BMP.
    static std::optional<QString> bounded(std::optional<QString> id)
    {
        if (id && id->size() > kMostIdCharacters) {
            id->truncate(kMostIdCharacters);
            if (id->back().isHighSurrogate()) {
                id->chop(1);
            }
            id->squeeze();
        }
        return id;
    }

    const QImage &image() const { return m_image; }
    /// The print kind as its wire string, exactly as received; not validated here.
    const QString &type() const { return m_type; }
    quint64 numberOfCopies() const { return m_numberOfCopies; }
    const std::optional<QString> &userID() const { return m_userID; }
    const std::optional<QString> &appVersion() const { return m_appVersion; }
    const std::optional<QString> &deviceID() const { return m_deviceID; }

    RequestTransport transport() const { return m_transport; }
    /// The photo's file exactly as it was received (the bytes the base64 text stood for), for the history's
    /// reprints; empty when the transport did not keep it.
    const QByteArray &photo() const { return m_photo; }
    /// Whether the app that sent the request still waits for its answer (an app that gave up has closed its
    /// connection); true when the transport cannot tell. Any thread.
    bool clientWaiting() const { return !m_clientWaiting || m_clientWaiting(); }
    /// What clientWaiting() asks; null when the transport cannot tell.
    const std::function<bool()> &clientWaitingCheck() const { return m_clientWaiting; }
    /// For the transport that makes the request: how to tell whether its app still waits.
    void setClientWaiting(std::function<bool()> check) { m_clientWaiting = std::move(check); }
    /// A copy that describes the request (kind, copies, ids, transport, how to tell whether its app waits)
    /// with `image` in place of the decoded photo, none by default, and without the photo's file: what is
    /// kept of a request beside its print holds neither the photo's place in the decoder (see ImageDecoder)
    /// nor the file's bytes.
    PrintRequest described(QImage image = QImage()) const
    {
        PrintRequest copy(std::move(image), m_type, m_numberOfCopies, m_userID, m_appVersion, m_deviceID);
        copy.m_transport = m_transport;
        copy.m_clientWaiting = m_clientWaiting;
        return copy;
    }
    /// Says where the request came from and what file it carried; for the transport that makes it.
    void setReceived(RequestTransport transport, QByteArray photo = QByteArray())
    {
        m_transport = transport;
        m_photo = std::move(photo);
    }

private:
    QImage m_image;
    QString m_type;
    quint64 m_numberOfCopies = 0;
    std::optional<QString> m_userID;
    std::optional<QString> m_appVersion;
    std::optional<QString> m_deviceID;
    RequestTransport m_transport = RequestTransport::wifi;
    QByteArray m_photo;
    std::function<bool()> m_clientWaiting;
};
