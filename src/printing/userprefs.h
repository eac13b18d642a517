#pragma once

#include "executor.h"
#include "printbackend.h"
#include "printinfo.h"
#include "printtype.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QSettings;

/// The persistent store of what the operator sets: the server name and the print info of standard prints and
/// of strips, in the per-user QSettings of the application (on Linux $XDG_CONFIG_HOME/Framelight/Framelight
/// Print Relay.conf). Every write is visible to the next read at once; the file is written on the serial
/// "UserPrefs Save Queue".
///
/// A flush that the file does not take (a folder or file that cannot be written, a full disk) keeps every
/// value in memory for the rest of the run, logs the file's path and signals saveFailed; the first flush that
/// writes the file again signals saveRecovered.
///
/// Threads: reads and writes on one thread (the main thread, in the application); only the flushes run on the
/// queue, each with a QSettings object of its own (see userprefs.cpp), and the two signals are emitted there.
/// The destructor waits for pending flushes.
class UserPrefs : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kOrganization = "Framelight";
    static constexpr const char *kApplication = "Framelight Print Relay";
    static constexpr const char *kServerNameKey = "broadcast_name";
    static constexpr const char *kDefaultServerName = "Framelight Print Server";
    /// Boolean, off by default: prints are accepted while their printer is stopped, to print when it is back.
    static constexpr const char *kAcceptWhileStoppedKey = "accept_prints_while_printer_stopped";
    /// Boolean, on by default: a printer stopped by an error of its own is resumed every 30 s.
    static constexpr const char *kResumeAutomaticallyKey = "resume_printers_automatically";
    /// JSON text: per print queue, the sheets of paper and ribbon loaded and how many were printed since.
    static constexpr const char *kPrinterSuppliesKey = "printer_supplies";
    /// Integer: requests asking for more copies of one photo are refused.
    static constexpr const char *kMostCopiesKey = "most_copies_per_print";
    static constexpr int kDefaultMostCopies = 10;
    static constexpr int kMostCopiesLimit = 999;

    /// `backend` (which printers exist) must be given. `organization` and `application` name the store;
    /// other names than the defaults only serve tests that need a store of their own.
    explicit UserPrefs(std::shared_ptr<PrintBackend> backend,
        const QString &organization = QString::fromLatin1(kOrganization),
        const QString &application = QString::fromLatin1(kApplication));
    ~UserPrefs();
    UserPrefs(const UserPrefs &) = delete;
    UserPrefs &operator=(const UserPrefs &) = delete;

    /// The stored name, or "Framelight Print Server" when none is stored; an empty stored name stays empty.
    QString serverName() const;
    void setServerName(const QString &serverName);

    bool acceptPrintsWhileStopped() const;
    void setAcceptPrintsWhileStopped(bool on);
    bool resumeAutomatically() const;
    void setResumeAutomatically(bool on);
    /// The stored limit of copies (1 to kMostCopiesLimit), kDefaultMostCopies when none is stored.
    int mostCopiesPerPrint() const;
    void setMostCopiesPerPrint(int copies);
    /// Integers: the guests' photos kept for printing again take at most this many MiB and are kept at most
    /// this many days (oldest removed first).
    static constexpr const char *kHistoryPhotoMegabytesKey = "history_photo_megabytes";
    static constexpr const char *kHistoryPhotoDaysKey = "history_photo_days";
    static constexpr int kDefaultHistoryPhotoMegabytes = 2048;
    static constexpr int kDefaultHistoryPhotoDays = 30;
    int historyPhotoMegabytes() const;
    void setHistoryPhotoMegabytes(int megabytes);
    int historyPhotoDays() const;
    void setHistoryPhotoDays(int days);
    /// What kPrinterSuppliesKey holds; empty when nothing is stored.
    QByteArray printerSupplies() const;
    void setPrinterSupplies(const QByteArray &json);

    /// Stores the print info under "print_info.<wire string>" and its printer's name under
    /// "print_info.<wire string>.printer", then flushes.
    void savePrintInfo(const PrintInfo &printInfo, PrintType type);
    /// The saved print info of `type`; nothing when none is saved or the stored value is not one. A stored
    /// printer name that the print system knows replaces the archived printer. Margins that leave nothing to
    /// print on (PrintInfo::marginsFit; a file of an older version) come back as 0, and the log says so.
    std::optional<PrintInfo> loadPrintInfo(PrintType type) const;

    /// What is saved for a kind, as the file holds it: the archived print info and the printer's name stored
    /// beside it. Asks the print system nothing, so the main thread can read it while cupsd is slow.
    struct StoredPrintInfo
    {
        PrintInfo printInfo;
        QString printerName;
    };
    std::optional<StoredPrintInfo> storedPrintInfo(PrintType type) const;
    /// The print info loadPrintInfo makes of a stored one: the stored printer, when `backend` knows it,
    /// replaces the archived one. Asks the print system; any thread.
    static PrintInfo resolve(const StoredPrintInfo &stored, const PrintBackend &backend);

    static QString printInfoKey(PrintType type);
    static QString printerKey(PrintType type);

    /// Blocks until every flush submitted so far has written the file.
    void waitUntilFlushed();

    /// The path of the preferences file.
    QString fileName() const;
    /// The file's path while the last flush could not write it; nothing once one could (or none has run).
    /// Read it after connecting to saveFailed, so that a failure is never missed. Any thread.
    std::optional<QString> saveFailure() const;
    /// What the operator is told when the settings cannot be saved, with the file's path and what to do.
    static QString saveFailureText(const QString &fileName);

Q_SIGNALS:
    /// A flush could not write `fileName`: the settings changed since the last good flush last only until
    /// the relay ends. Emitted once per run of failures, on the save queue's thread.
    void saveFailed(const QString &fileName);
    /// A flush wrote the file again after saveFailed. On the save queue's thread.
    void saveRecovered();

private:
    /// The boolean stored under `key` (the file keeps it as the text "true" or "false"); `fallback` when
    /// there is none or it is something else.
    bool boolValue(const char *key, bool fallback) const;
    /// Says in the log what of the stored settings cannot be used (a damaged file, unreadable values,
    /// entries of no meaning here), since those fall back to defaults without a word otherwise.
    void reportUnreadableSettings() const;
    void flush();

    std::shared_ptr<PrintBackend> m_backend;
    QString m_organization;
    QString m_application;
    std::unique_ptr<QSettings> m_userDefaults;
    mutable QMutex m_saveFailureMutex;
    std::optional<QString> m_saveFailure;
    // Last: destroyed first, so a pending flush ends before the rest goes.
    OperationQueue m_syncQueue { QStringLiteral("UserPrefs Save Queue"), 1 };
};
