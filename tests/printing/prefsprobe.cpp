// A second process for the preferences tests: prints what a fresh UserPrefs of the given store loads, as JSON
// {"serverName": text, "standard": print info JSON or null, "strip": ...}.
// Usage: printing_prefs_probe <organization> <application> [known printer...]
#include "fakeprintbackend.h"
#include "userprefs.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s <organization> <application> [known printer...]\n", argv[0]);
        return 2;
    }
    auto backend = std::make_shared<testfakes::FakePrintBackend>();
    for (const QString &printer : args.mid(3)) {
        backend->knownPrinters.insert(printer);
    }
    const UserPrefs prefs(backend, args.at(1), args.at(2));

    QJsonObject result { { QStringLiteral("serverName"), prefs.serverName() } };
    for (PrintType type : { PrintType::standard, PrintType::strip }) {
        const auto info = prefs.loadPrintInfo(type);
        result.insert(wireString(type),
            info ? QJsonValue(QJsonDocument::fromJson(info->toJson()).object())
                 : QJsonValue(QJsonValue::Null));
    }
    std::fputs(QJsonDocument(result).toJson(QJsonDocument::Compact).constData(), stdout);
    return 0;
}
