/*
 * Makes a group of print servers act as one: a new name, a start or a request handler is passed to
 * each server in turn. A server that fails to start does not hold back the rest; the failures are
 * gathered into a single error. After such an error some servers may therefore be running, and
 * another start tries just those that are not.
 */
#include "composedprintserver.h"

#include <QCoreApplication>
#include <QStringList>

::Error ComposedPrintServer::Error::serversUnableToStart(const Failures &failures)
{
    QString description;
    if (failures.size() == 1) {
        //: Format string used for description of error generated when unable to start a print server
        description = QCoreApplication::translate("ComposedPrintServer", "Unable to start %1. %2")
                          .arg(failures.front().first->name(), failures.front().second.localizedDescription());
    } else {
        QStringList entries;
        for (const auto &[server, error] : failures) {
            entries << server->name() + QStringLiteral(": ") + error.localizedDescription();
        }
        //: Format string used for description of error generated when unable to start multiple print server (i.e wireless & USB)
        description = QCoreApplication::translate("ComposedPrintServer",
            "Unable to start the following print servers: \n%1")
                          .arg(entries.join(QStringLiteral("\n\n")));
    }
    // The original errors travel along in the order of the failures, so a caller can still inspect
    // each one behind the joined text.
    QList<::Error> underlying;
    for (const auto &failure : failures) {
        underlying << failure.second;
    }
    return ::Error(QString::fromLatin1(kDomain), static_cast<qint64>(Code::serversUnableToStart), description, {},
        underlying);
}

// Takes ownership of the servers; their order here is the order in which they are named and
// started.
ComposedPrintServer::ComposedPrintServer(std::vector<std::unique_ptr<PrintServer>> printServers, QString serverName)
    : m_printServers(std::move(printServers))
    , m_serverName(std::move(serverName))
{
}

QString ComposedPrintServer::name() const
{
    if (m_printServers.empty()) {
        return QStringLiteral("Empty ComposedPrintServer");
    }
    QStringList names;
    for (const auto &server : m_printServers) {
        names << server->name();
    }
    return names.join(QStringLiteral(", ")) + QStringLiteral("print servers");
}

void ComposedPrintServer::setServerName(const QString &serverName)
{
    m_serverName = serverName;
    for (const auto &server : m_printServers) {
        server->setServerName(serverName);
    }
}

bool ComposedPrintServer::isStarted() const
{
    // One stopped server makes the whole group count as not started; an empty group counts as
    // started.
    for (const auto &server : m_printServers) {
        if (!server->isStarted()) {
            return false;
        }
    }
    return true;
}

std::optional<::Error> ComposedPrintServer::start()
{
    // Holds plain pointers to the servers, used just to read their names while the error is built
    // below.
    Error::Failures failures;
    for (const auto &server : m_printServers) {
        if (server->isStarted()) {
            continue;
        }
        // With two servers, one already running and one failing here, the list has one entry and
        // the error uses the single-server wording.
        if (auto error = server->start()) {
            failures.emplace_back(server.get(), *error);
        }
    }
    if (failures.empty()) {
        return std::nullopt;
    }
    return Error::serversUnableToStart(failures);
}

void ComposedPrintServer::setPrintRequestHandler(PrintRequestHandler handler)
{
    // The handler is not kept here, so an empty group drops it.
    for (const auto &server : m_printServers) {
        server->setPrintRequestHandler(handler);
    }
}
