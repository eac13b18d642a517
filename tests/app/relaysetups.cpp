/*
 * Writes page setups into the INI file that the relay reads as its preferences, under the
 * organization, application and key names that UserPrefs defines.
 */
#include "relaysetups.h"

#include "userprefs.h"

#include <QDir>
#include <QSettings>

namespace relaytest {

QString settingsFile(const QString &configHome)
{
    return QDir(configHome)
        .filePath(QStringLiteral("%1/%2.conf")
                      .arg(QString::fromLatin1(UserPrefs::kOrganization),
                          QString::fromLatin1(UserPrefs::kApplication)));
}

bool storePrintSetups(const QString &configHome, const QList<std::pair<PrintType, PrintInfo>> &setups)
{
    QSettings prefs(settingsFile(configHome), QSettings::IniFormat);
    for (const auto &[type, info] : setups) {
        prefs.setValue(UserPrefs::printInfoKey(type), info.toJson());
        prefs.setValue(UserPrefs::printerKey(type), info.printerName());
    }
    // QSettings may delay writing, so status() tells about the file only after sync().
    prefs.sync();
    return prefs.status() == QSettings::NoError;
}

} // namespace relaytest
