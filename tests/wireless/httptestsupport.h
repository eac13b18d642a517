/*
 * Builds multipart form requests, posts them over an HTTP client and parses the JSON replies so
 * that tests can compare them. The body builder and the content type share one boundary constant,
 * which lets the receiver split what was built. A usual test makes a client, posts its parts,
 * checks that a reply arrived, then compares the parsed body with the expected one.
 */
#pragma once

// Helpers for talking to the endpoint as a capture app does: multipart bodies, clients and replies.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace httptest {

inline constexpr const char *kBoundary = "Boundary-7MA4YWxkTrZu0gW";

struct Part
{
    std::optional<QByteArray> name; // none: a part without Content-Disposition name
    QByteArray body;
};

// Nothing is escaped, so a part's body must not contain the delimiter. With `closed` false the
// text ends after the last part's line break, like an upload that was cut short.
inline std::string multipartBody(const std::vector<Part> &parts, bool closed = true)
{
    QByteArray body;
    for (const Part &part : parts) {
        // The QByteArray wrapper is needed because two plain C strings cannot be joined with +.
        body += QByteArray("--") + kBoundary + "\r\n";
        if (part.name) {
            body += "Content-Disposition: form-data; name=\"" + *part.name + "\"\r\n";
        } else {
            body += "Content-Type: text/plain\r\n";
        }
        body += "\r\n" + part.body + "\r\n";
    }
    if (closed) {
        body += QByteArray("--") + kBoundary + "--\r\n";
    }
    return body.toStdString();
}

inline std::string multipartContentType()
{
    return std::string("multipart/form-data; boundary=") + kBoundary;
}

inline httplib::Result postForm(httplib::Client &client, const std::vector<Part> &parts)
{
    return client.Post("/print/image", multipartBody(parts), multipartContentType());
}

inline std::unique_ptr<httplib::Client> makeClient(const std::string &host, int port)
{
    auto client = std::make_unique<httplib::Client>(host, port);
    client->set_connection_timeout(std::chrono::seconds(10));
    client->set_read_timeout(std::chrono::seconds(30));
    client->set_write_timeout(std::chrono::seconds(30));
    return client;
}

inline QJsonObject jsonBody(const httplib::Result &result)
{
    // `result` must hold a response, since a failed request leaves nothing to dereference. A body
    // that isn't a JSON object gives an empty object.
    return QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object();
}

/// The reply body the endpoint sends after a failure with `description`, or after success.
inline QJsonObject expectedBody(const std::optional<QString> &description)
{
    const QJsonValue error = description ? QJsonValue(*description) : QJsonValue(QJsonValue::Null);
    return QJsonObject { { "status", !description.has_value() }, { "error", error }, { "human_error", error },
        { "data", QJsonValue(QJsonValue::Null) } };
}

} // namespace httptest
