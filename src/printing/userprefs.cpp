#include "userprefs.h"

#include "printinglog.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <QtDebug>

#include <algorithm>

namespace {

/// Whether the file at `path` (if there is one) reads as the settings files Qt writes: text lines, each a
/// section header, a "key=value" pair, a comment or empty, the last one ended. Qt's own reader passes over
/// most damage without a word, a file cut short in particular.
bool isWholeSettingsFile(const QString &path)
{
    QFile file(path);
    if (!file.exists()) {
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray content = file.readAll();
    if (content.isEmpty()) {
        return true;
    }
    if (!content.endsWith('\n') || content.contains('\0') || !QByteArrayView(content).isValidUtf8()) {
        return false;
    }
    const QList<QByteArray> lines = content.split('\n');
    return std::all_of(lines.begin(), lines.end(), [](const QByteArray &line) {
        const QByteArray text = line.trimmed();
        return text.isEmpty() || text.startsWith(';') || text.startsWith('#')
            || (text.startsWith('[') && text.endsWith(']')) || text.indexOf('=') > 0;
    });
}

std::optional<bool> storedBool(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    if (value.typeId() == QMetaType::QString
        && (value.toString() == QLatin1String("true") || value.toString() == QLatin1String("false"))) {
        return value.toString() == QLatin1String("true");
    }
    return std::nullopt;
}

/// A stored whole number from `least` to `most` (the file keeps it as text).
std::optional<int> storedNumber(const QVariant &value, int least, int most)
{
    bool ok = false;
    const int number = value.toString().toInt(&ok);
    if (!ok || number < least || number > most) {
        return std::nullopt;
    }
    return number;
}

/// A stored limit of copies: 1 to UserPrefs::kMostCopiesLimit.
std::optional<int> storedCopies(const QVariant &value)
{
    return storedNumber(value, 1, UserPrefs::kMostCopiesLimit);
}

constexpr int kMostHistoryMegabytes = 1 << 20;
constexpr int kMostHistoryDays = 3650;

} // namespace

// Why the flush uses a QSettings object of its own: QSettings is reentrant, not thread-safe, so one object
// must not be used by the main thread (reads, writes, and Qt's own deferred sync from its event loop) and by
// the queue at the same time, and a mutex of ours could not cover Qt's deferred sync. Distinct QSettings
// objects on different threads are safe, also for the same file. Within one process every QSettings object of
// a file shares that file's pending changes (under Qt's own lock), so sync() on the queue's object writes
// what the main thread has set, merging it with the file as it is on disk.

UserPrefs::UserPrefs(
    std::shared_ptr<PrintBackend> backend, const QString &organization, const QString &application)
    : m_backend(std::move(backend))
    , m_organization(organization)
    , m_application(application)
    , m_userDefaults(std::make_unique<QSettings>(
          QSettings::NativeFormat, QSettings::UserScope, organization, application))
{
    if (!m_backend) {
        qFatal("UserPrefs needs a print back end");
    }
    reportUnreadableSettings();
}

void UserPrefs::reportUnreadableSettings() const
{
    // The relay's log is its standard error: the operator learns there why settings went back to defaults.
    const QSettings &settings = *m_userDefaults;
    const QString file = settings.fileName();
    if (settings.status() == QSettings::AccessError) {
        qWarning().noquote() << QStringLiteral(
            "The preferences file \"%1\" cannot be read: the default settings are used.")
                                    .arg(file);
    } else if (settings.status() == QSettings::FormatError || !isWholeSettingsFile(file)) {
        qWarning().noquote() << QStringLiteral("The preferences file \"%1\" is damaged: the settings that "
                                               "cannot be read from it are replaced by their defaults.")
                                    .arg(file);
    }

    qsizetype unknown = 0;
    for (const QString &key : settings.allKeys()) {
        if (key.isEmpty()) {
            ++unknown;
            continue;
        }
        const QVariant value = settings.value(key);
        bool readable = false;
        if (key == QLatin1String(kServerNameKey)) {
            readable = value.typeId() == QMetaType::QString;
        } else if (key == QLatin1String(kAcceptWhileStoppedKey)
            || key == QLatin1String(kResumeAutomaticallyKey)) {
            readable = storedBool(value).has_value();
        } else if (key == QLatin1String(kHistoryPhotoMegabytesKey)) {
            readable = storedNumber(value, 0, kMostHistoryMegabytes).has_value();
        } else if (key == QLatin1String(kHistoryPhotoDaysKey)) {
            readable = storedNumber(value, 0, kMostHistoryDays).has_value();
        } else if (key == QLatin1String(kMostCopiesKey)) {
            readable = storedCopies(value).has_value();
        } else if (key == QLatin1String(kPrinterSuppliesKey)) {
            readable = QJsonDocument::fromJson(value.toByteArray()).isObject();
        } else if (const auto type = std::find_if(kAllPrintTypes.begin(), kAllPrintTypes.end(),
                       [&](PrintType t) { return key == printInfoKey(t) || key == printerKey(t); });
                   type != kAllPrintTypes.end()) {
            readable = key == printerKey(*type)
                ? value.typeId() == QMetaType::QString
                : value.typeId() == QMetaType::QByteArray && PrintInfo::fromJson(value.toByteArray());
        } else {
            ++unknown;
            continue;
        }
        if (!readable) {
            qWarning().noquote() << QStringLiteral(
                "The preference \"%1\" in \"%2\" cannot be read: its default is used.")
                                        .arg(key, file);
        }
    }
    if (unknown > 0) {
        // Their names are not repeated: they may be anything at all.
        qWarning().noquote() << QStringLiteral(
            "The preferences file \"%1\" holds %2 entries the relay does not know; they are ignored.")
                                    .arg(file)
                                    .arg(unknown);
    }
}

UserPrefs::~UserPrefs()
{
    m_syncQueue.waitForDone();
}

QString UserPrefs::serverName() const
{
    const QVariant value = m_userDefaults->value(QString::fromLatin1(kServerNameKey));
    if (value.typeId() != QMetaType::QString) {
        return QString::fromLatin1(kDefaultServerName);
    }
    return value.toString();
}

void UserPrefs::setServerName(const QString &serverName)
{
    m_userDefaults->setValue(QString::fromLatin1(kServerNameKey), serverName);
    flush();
}

bool UserPrefs::boolValue(const char *key, bool fallback) const
{
    return storedBool(m_userDefaults->value(QString::fromLatin1(key))).value_or(fallback);
}

bool UserPrefs::acceptPrintsWhileStopped() const
{
    return boolValue(kAcceptWhileStoppedKey, false);
}

void UserPrefs::setAcceptPrintsWhileStopped(bool on)
{
    m_userDefaults->setValue(QString::fromLatin1(kAcceptWhileStoppedKey), on);
    flush();
}

bool UserPrefs::resumeAutomatically() const
{
    return boolValue(kResumeAutomaticallyKey, true);
}

void UserPrefs::setResumeAutomatically(bool on)
{
    m_userDefaults->setValue(QString::fromLatin1(kResumeAutomaticallyKey), on);
    flush();
}

int UserPrefs::mostCopiesPerPrint() const
{
    return storedCopies(m_userDefaults->value(QString::fromLatin1(kMostCopiesKey)))
        .value_or(kDefaultMostCopies);
}

void UserPrefs::setMostCopiesPerPrint(int copies)
{
    m_userDefaults->setValue(QString::fromLatin1(kMostCopiesKey), std::clamp(copies, 1, kMostCopiesLimit));
    flush();
}

int UserPrefs::historyPhotoMegabytes() const
{
    return storedNumber(
        m_userDefaults->value(QString::fromLatin1(kHistoryPhotoMegabytesKey)), 0, kMostHistoryMegabytes)
        .value_or(kDefaultHistoryPhotoMegabytes);
}

void UserPrefs::setHistoryPhotoMegabytes(int megabytes)
{
    m_userDefaults->setValue(
        QString::fromLatin1(kHistoryPhotoMegabytesKey), std::clamp(megabytes, 0, kMostHistoryMegabytes));
    flush();
}

int UserPrefs::historyPhotoDays() const
{
    return storedNumber(m_userDefaults->value(QString::fromLatin1(kHistoryPhotoDaysKey)), 0, kMostHistoryDays)
        .value_or(kDefaultHistoryPhotoDays);
}

void UserPrefs::setHistoryPhotoDays(int days)
{
    m_userDefaults->setValue(
        QString::fromLatin1(kHistoryPhotoDaysKey), std::clamp(days, 0, kMostHistoryDays));
    flush();
}

QByteArray UserPrefs::printerSupplies() const
{
    return m_userDefaults->value(QString::fromLatin1(kPrinterSuppliesKey)).toByteArray();
}

void UserPrefs::setPrinterSupplies(const QByteArray &json)
{
    m_userDefaults->setValue(QString::fromLatin1(kPrinterSuppliesKey), json);
    flush();
}

QString UserPrefs::printInfoKey(PrintType type)
{
    return QStringLiteral("print_info.") + wireString(type);
}

QString UserPrefs::printerKey(PrintType type)
{
    return printInfoKey(type) + QStringLiteral(".printer");
}

void UserPrefs::savePrintInfo(const PrintInfo &printInfo, PrintType type)
{
    m_userDefaults->setValue(printInfoKey(type), printInfo.toJson());
    m_userDefaults->setValue(printerKey(type), printInfo.printerName());
    flush();
}

std::optional<PrintInfo> UserPrefs::loadPrintInfo(PrintType type) const
{
    const std::optional<StoredPrintInfo> stored = storedPrintInfo(type);
    if (!stored) {
        return std::nullopt;
    }
    return resolve(*stored, *m_backend);
}

std::optional<UserPrefs::StoredPrintInfo> UserPrefs::storedPrintInfo(PrintType type) const
{
    const QVariant archive = m_userDefaults->value(printInfoKey(type));
    if (archive.typeId() != QMetaType::QByteArray) {
        return std::nullopt;
    }
    auto info = PrintInfo::fromJson(archive.toByteArray());
    if (!info) {
        return std::nullopt;
    }
    if (!info->marginsFit()) {
        // Versions before the margins were checked kept whatever was typed; printing with them would place
        // the photo off the paper or over the edge it was meant to keep clear.
        const QSizeF paper = info->orientedPaperSize();
        qCWarning(lcPrinting).noquote() << QStringLiteral(
            "The saved margins of %1 prints (top %2, bottom %3, left %4, right %5 pt) leave "
            "nothing to print on their paper \"%6\" (%7 x %8 pt); they print with margins 0")
                                               .arg(wireString(type))
                                               .arg(info->topMargin())
                                               .arg(info->bottomMargin())
                                               .arg(info->leftMargin())
                                               .arg(info->rightMargin())
                                               .arg(info->paper().name())
                                               .arg(paper.width())
                                               .arg(paper.height());
        for (PrintInfo::MarginSide side : { PrintInfo::MarginSide::top, PrintInfo::MarginSide::bottom,
                 PrintInfo::MarginSide::left, PrintInfo::MarginSide::right }) {
            info->setMargin(side, 0);
        }
    }
    StoredPrintInfo stored { *info, QString() };
    const QVariant printer = m_userDefaults->value(printerKey(type));
    if (printer.typeId() == QMetaType::QString) {
        stored.printerName = printer.toString();
    }
    return stored;
}

PrintInfo UserPrefs::resolve(const StoredPrintInfo &stored, const PrintBackend &backend)
{
    PrintInfo info = stored.printInfo;
    if (!stored.printerName.isEmpty() && backend.printerExists(stored.printerName)) {
        info.setPrinterName(stored.printerName);
    }
    return info;
}

void UserPrefs::flush()
{
    // The queue is drained before this object goes, so the flush may use it.
    m_syncQueue.executor().execute([this] {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, m_organization, m_application);
        settings.sync();
        // A failed write leaves Qt's pending changes in place: the values stay readable for this run, and
        // the next flush tries to write them again.
        const bool failed = settings.status() == QSettings::AccessError;
        std::optional<QString> failure;
        if (failed) {
            failure = settings.fileName();
        }
        {
            QMutexLocker locker(&m_saveFailureMutex);
            if (m_saveFailure.has_value() == failed) {
                return;
            }
            m_saveFailure = failure;
        }
        if (failed) {
            qCWarning(lcPrinting).noquote() << saveFailureText(*failure);
            Q_EMIT saveFailed(*failure);
        } else {
            qCInfo(lcPrinting).noquote()
                << QStringLiteral("The preferences file \"%1\" is written again.").arg(settings.fileName());
            Q_EMIT saveRecovered();
        }
    });
}

QString UserPrefs::fileName() const
{
    return m_userDefaults->fileName();
}

std::optional<QString> UserPrefs::saveFailure() const
{
    QMutexLocker locker(&m_saveFailureMutex);
    return m_saveFailure;
}

QString UserPrefs::saveFailureText(const QString &fileName)
{
    //: Shown (and logged) when the preferences file cannot be written; %1 is its path.
    return QCoreApplication::translate("UserPrefs",
        "The settings cannot be saved to \"%1\": changes made now last only until the relay quits. Make "
        "that file and its folder writable for this user (and check that the disk has room), then change "
        "any setting: everything changed meanwhile is saved with it.")
        .arg(fileName);
}

void UserPrefs::waitUntilFlushed()
{
    m_syncQueue.waitForDone();
}
