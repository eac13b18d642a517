#include "relaysetups.h"

#include "userprefs.h"

#include <QDir>
#include <QSettings>

namespace relaytest {

bool storePrintSetups(const QString &configHome, const QList<std::pair<PrintType, PrintInfo>> &setups)
{
    QSettings prefs(QDir(configHome).filePath(QStringLiteral("Framelight/Framelight Print Relay.conf")),
        QSettings::IniFormat);
    for (const auto &[type, info] : setups) {
        prefs.setValue(UserPrefs::printInfoKey(type), info.toJson());
        prefs.setValue(UserPrefs::printerKey(type), info.printerName());
    }
    prefs.sync();
    return prefs.status() == QSettings::NoError;
}

} // namespace relaytest
