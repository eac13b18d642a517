#pragma once

// Access to the private services of scripts/testenv. Tests that need them fail, loudly, outside it.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <vector>

namespace testenvironment {

/// The value of a variable that scripts/testenv exports; a test failure when it is missing.
inline std::optional<QString> variable(const char *name)
{
    const char *value = std::getenv(name);
    if (!value || !*value) {
        ADD_FAILURE() << name << " is not set: run this test inside scripts/testenv";
        return std::nullopt;
    }
    return QString::fromLocal8Bit(value);
}

/// Stops or starts one service of the environment ("avahi", "cupsd"); true once done.
inline bool serviceControl(const QString &action, const QString &service)
{
    const std::optional<QString> control = variable("FRAMELIGHT_TEST_SERVICE_CTL");
    if (!control) {
        return false;
    }
    QProcess process;
    process.start(*control, { action, service });
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << "servicectl " << action.toStdString() << ' ' << service.toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

/// One resolved DNS-SD service as avahi-browse shows it.
struct BrowsedService
{
    QString name;
    QString type;
    QString domain;
    quint16 port = 0;
    QString txt;
};

/// Undoes avahi-browse's escaping of names: "\DDD" is a byte in decimal, "\c" the character c.
inline QString unescape(const QString &text)
{
    QByteArray bytes;
    const QByteArray in = text.toUtf8();
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + 3 < in.size() && std::isdigit(uchar(in[i + 1]))
            && std::isdigit(uchar(in[i + 2])) && std::isdigit(uchar(in[i + 3]))) {
            bytes.append(char(in.mid(i + 1, 3).toInt()));
            i += 3;
        } else if (in[i] == '\\' && i + 1 < in.size()) {
            bytes.append(in[++i]);
        } else {
            bytes.append(in[i]);
        }
    }
    return QString::fromUtf8(bytes);
}

/// The resolved services of `type` that the environment's avahi-daemon knows, by `avahi-browse -rpt`.
inline std::vector<BrowsedService> browse(const QString &type)
{
    QProcess process;
    process.start(QStringLiteral("avahi-browse"), { QStringLiteral("-rpt"), type });
    if (!process.waitForFinished(30000)) {
        ADD_FAILURE() << "avahi-browse did not finish";
        process.kill();
        process.waitForFinished();
        return {};
    }
    std::vector<BrowsedService> services;
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // =;interface;protocol;name;type;domain;host;address;port;txt
        const QStringList fields = line.split(QLatin1Char(';'));
        if (fields.size() < 10 || fields[0] != QLatin1String("=")) {
            continue;
        }
        services.push_back({ unescape(fields[3]), fields[4], fields[5], quint16(fields[8].toUInt()),
            fields.mid(9).join(QLatin1Char(';')) });
    }
    return services;
}

} // namespace testenvironment
