/*
 * Tests the stored preferences against real settings files, seen from three sides: the UserPrefs
 * object, a second QSettings on the same store, and a separate probe process. A setter's value can
 * be read back at once but reaches the file through a flush, so tests call waitUntilFlushed()
 * before a probe looks. Some tests put damaged or outdated values straight into the store and
 * check what loading makes of them; another blocks the file and follows the failure through to
 * recovery.
 */
#include "userprefs.h"
#include "fakeprintbackend.h"
#include "logcapture.h"
#include "qtprinters.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <mutex>

using testfakes::FakePrintBackend;

namespace {

/// Every store of this process lives in a folder of its own, never in the user's real configuration; the
/// probe process inherits it. Set once, before the first QSettings, which remembers the folder.
void usePrivateConfigHome()
{
    static QTemporaryDir home;
    // The initializer of a function-local static runs once, so later tests find the variable
    // already set and keep the same folder.
    static const bool set = [] { return qputenv("XDG_CONFIG_HOME", home.path().toUtf8()); }();
    ASSERT_TRUE(set && home.isValid());
}

class UserPrefsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        usePrivateConfigHome();
        // The only printers the print system knows in these tests; a stored name outside this list
        // counts as removed.
        backend->knownPrinters = { QStringLiteral("Studio Printer"), QStringLiteral("Booth Printer") };
        prefs = std::make_unique<UserPrefs>(
            backend, QString::fromLatin1(UserPrefs::kOrganization), application);
    }

    /// Another view of the same store, as a second object in this process.
    std::unique_ptr<QSettings> store() const
    {
        // QSettings objects of one process that name the same store see each other's changes at
        // once, even before a sync. Format, scope, organization and application must therefore all
        // match those of the preferences under test.
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
            QString::fromLatin1(UserPrefs::kOrganization), application);
    }

    // The four margins all differ, so two sides swapped on the way through the store would show in
    // a comparison.
    static PrintInfo sampleInfo(const QString &printer)
    {
        PrintInfo info;
        info.setPrinterName(printer);
        info.setTopMargin(12.5);
        info.setBottomMargin(3);
        info.setLeftMargin(0.25);
        info.setRightMargin(72);
        info.setTransposeOrientation(true);
        info.setSingleStripMode(true);
        info.setPaper(QPageSize(QPageSize::Letter));
        return info;
    }

    // A store of its own per test: the file is named after the application.
    const QString application
        = QStringLiteral("Framelight Print Relay test ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::shared_ptr<FakePrintBackend> backend = std::make_shared<FakePrintBackend>();
    // Created in SetUp() rather than here, because the private folder must be in place before the
    // first QSettings.
    std::unique_ptr<UserPrefs> prefs;
};

} // namespace

TEST_F(UserPrefsTest, AFreshStoreHasTheDefaultNameAndNoPrintInfos)
{
    EXPECT_EQ(prefs->serverName(), QStringLiteral("Framelight Print Server"));
    EXPECT_EQ(prefs->loadPrintInfo(PrintType::standard), std::nullopt);
    EXPECT_EQ(prefs->loadPrintInfo(PrintType::strip), std::nullopt);

    // An empty name that was set on purpose is kept; the default stands in only while nothing has
    // been stored.
    prefs->setServerName(QString());
    EXPECT_EQ(prefs->serverName(), QString());
    prefs->setServerName(QStringLiteral("Booth 7"));
    EXPECT_EQ(prefs->serverName(), QStringLiteral("Booth 7"));
}

TEST_F(UserPrefsTest, WritesExactlyTheDocumentedKeys)
{
    prefs->setServerName(QStringLiteral("Booth 7"));
    prefs->savePrintInfo(sampleInfo(QStringLiteral("Booth Printer")), PrintType::strip);
    prefs->waitUntilFlushed();

    const auto settings = store();
    QStringList keys = settings->allKeys();
    keys.sort();
    // The whole list is compared, so a stray key fails the test too. Only the strip kind was
    // saved, hence no key for another kind.
    EXPECT_EQ(keys,
        QStringList({ QStringLiteral("broadcast_name"), QStringLiteral("print_info.strip"),
            QStringLiteral("print_info.strip.printer") }));
    EXPECT_EQ(settings->value(QStringLiteral("print_info.strip")).typeId(), QMetaType::QByteArray);
    EXPECT_EQ(settings->value(QStringLiteral("print_info.strip.printer")), QStringLiteral("Booth Printer"));
    EXPECT_EQ(settings->value(QStringLiteral("broadcast_name")), QStringLiteral("Booth 7"));
}

// The name stored beside the archive wins when the print system knows that printer.
TEST_F(UserPrefsTest, AKnownStoredPrinterNameWinsOverTheArchivedOne)
{
    const struct
    {
        const char *name;
        // An invalid QVariant means that the key is absent, while one holding an empty QString is
        // valid and gets stored as an empty name.
        QVariant storedName;
        const char *expected;
    } rows[] = {
        { "known printer", QStringLiteral("Booth Printer"), "Booth Printer" },
        { "printer since removed", QStringLiteral("Removed Printer"), "Studio Printer" },
        { "empty name", QString(), "Studio Printer" },
        { "no name stored", QVariant(), "Studio Printer" },
        { "not a text", QVariant(QByteArray("Booth Printer")), "Studio Printer" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Saved anew for each row, because the row before changed the name. The archive then says
        // Studio Printer and only the name beside it is replaced, so the result shows which of the
        // two won.
        prefs->savePrintInfo(sampleInfo(QStringLiteral("Studio Printer")), PrintType::standard);
        const auto settings = store();
        if (row.storedName.isValid()) {
            settings->setValue(UserPrefs::printerKey(PrintType::standard), row.storedName);
        } else {
            settings->remove(UserPrefs::printerKey(PrintType::standard));
        }
        settings->sync();

        const auto loaded = prefs->loadPrintInfo(PrintType::standard);
        ASSERT_TRUE(loaded.has_value());
        // Booth Printer is known and wins. Removed Printer is unknown, so the archived Studio
        // Printer stays, as it does for a byte array that merely spells a known name.
        EXPECT_EQ(loaded->printerName(), QString::fromLatin1(row.expected));
    }
}

TEST_F(UserPrefsTest, AnythingButAnArchivedPrintInfoLoadsAsNothing)
{
    // The explicit length 9 counts seven letters, the NUL and the 0xff byte; without it the array
    // would end at the NUL. The last row has a proper format name but a version that loading must
    // refuse.
    const QVariant rows[] = {
        QByteArray("garbage\x00\xff", 9),
        QByteArray(),
        QStringLiteral("not data"),
        42,
        QByteArray(R"({"format":"com.framelight.relay.print-info","version":99})"),
    };
    for (const QVariant &value : rows) {
        SCOPED_TRACE(value.toString().toStdString());
        store()->setValue(QStringLiteral("print_info.standard"), value);
        EXPECT_EQ(prefs->loadPrintInfo(PrintType::standard), std::nullopt);
    }
}

// A second process sees what this one stored, written by the flushes alone: this process keeps its store
// open.
TEST_F(UserPrefsTest, EverythingSurvivesARestartOfTheProcess)
{
    // Fifty changes in quick succession: whatever the flushes skip in between, the last name,
    // Booth 49, has to reach the file.
    for (int i = 0; i < 50; ++i) {
        prefs->setServerName(QStringLiteral("Booth %1").arg(i));
    }
    // The two setups differ in printer, disposition and orientation, so one stored under the
    // other's key would be noticed.
    PrintInfo standard = sampleInfo(QStringLiteral("Studio Printer"));
    standard.setJobDisposition(PrintInfo::JobDisposition::save);
    standard.setSavingURL(QUrl::fromLocalFile(QStringLiteral("/srv/prints/photo.pdf")));
    PrintInfo strip = sampleInfo(QStringLiteral("Booth Printer"));
    strip.setTransposeOrientation(false);
    strip.setOrientation(PrintInfo::Orientation::landscape);
    prefs->savePrintInfo(standard, PrintType::standard);
    prefs->savePrintInfo(strip, PrintType::strip);
    prefs->waitUntilFlushed();

    QProcess probe;
    probe.start(QStringLiteral(FRAMELIGHT_PREFS_PROBE),
        { QString::fromLatin1(UserPrefs::kOrganization), application, QStringLiteral("Booth Printer") });
    ASSERT_TRUE(probe.waitForFinished(30000));
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QJsonObject seen = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();

    EXPECT_EQ(seen.value(QStringLiteral("serverName")).toString(), QStringLiteral("Booth 49"));
    // The probe prints one JSON object with each setup nested under its kind. The nested object is
    // turned back into text, since PrintInfo::fromJson() reads a document of its own.
    const auto restored = [&](const char *key) {
        return PrintInfo::fromJson(QJsonDocument(seen.value(QLatin1String(key)).toObject()).toJson());
    };
    EXPECT_EQ(restored("standard"), standard);
    EXPECT_EQ(restored("strip"), strip);
}

// The preferences file replaced by a folder: writing it fails even for root, whom mode bits do not stop. The
// values stay for the run, the failure is said once with the file's path, and the first flush that can write
// again stores what was kept.
TEST_F(UserPrefsTest, ASettingTheFileDoesNotTakeIsKeptAndSaid)
{
    const QString file = prefs->fileName();
    // Possible only while the store has written nothing: mkpath() cannot make a folder where a
    // file already stands. The random application name ensures that.
    ASSERT_TRUE(QDir().mkpath(file));
    // The slots below are connected without a receiver object, so they run in whichever thread
    // emits the signal. The lock covers the case where that is not the test's thread.
    std::mutex mutex;
    QStringList failures;
    int recoveries = 0;
    QObject::connect(prefs.get(), &UserPrefs::saveFailed, [&](const QString &path) {
        std::lock_guard guard(mutex);
        failures << path;
    });
    QObject::connect(prefs.get(), &UserPrefs::saveRecovered, [&] {
        std::lock_guard guard(mutex);
        ++recoveries;
    });

    testsupport::LogCapture log;
    prefs->setServerName(QStringLiteral("Booth 7"));
    prefs->setMostCopiesPerPrint(3);
    prefs->waitUntilFlushed();
    {
        std::lock_guard guard(mutex);
        // Two settings were changed, yet the failure is reported once, however many flushes tried
        // to write them.
        EXPECT_EQ(failures, QStringList { file });
        EXPECT_EQ(recoveries, 0);
    }
    EXPECT_EQ(prefs->saveFailure(), std::optional<QString>(file));
    EXPECT_EQ(prefs->serverName(), QStringLiteral("Booth 7"));
    EXPECT_EQ(prefs->mostCopiesPerPrint(), 3);
    const auto warnings = log.texts("framelight.printing", QtWarningMsg);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], UserPrefs::saveFailureText(file));
    EXPECT_TRUE(warnings[0].contains(file));

    ASSERT_TRUE(QDir(file).removeRecursively());
    // A different setting is changed to bring about the next flush. The name Booth 7 is not set
    // again, so if the probe finds it, it came from the values kept during the failure.
    prefs->setResumeAutomatically(false);
    prefs->waitUntilFlushed();
    {
        std::lock_guard guard(mutex);
        // Still the one failure from before: the flush that succeeds adds a recovery and no
        // further failure.
        EXPECT_EQ(failures.size(), 1);
        EXPECT_EQ(recoveries, 1);
    }
    EXPECT_EQ(prefs->saveFailure(), std::nullopt);

    QProcess probe;
    probe.start(QStringLiteral(FRAMELIGHT_PREFS_PROBE),
        { QString::fromLatin1(UserPrefs::kOrganization), application });
    ASSERT_TRUE(probe.waitForFinished(30000));
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    EXPECT_EQ(
        QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value(QStringLiteral("serverName")),
        QStringLiteral("Booth 7"));
}

// A settings file of a version that took any margin: margins that leave nothing to print on are said in the
// log and the kind prints with none, never with the margins as they were.
TEST_F(UserPrefsTest, SavedMarginsThatLeaveNothingToPrintOnComeBackAsZeroAndAreSaid)
{
    // 4x6 inches at 72 points an inch. ExactMatch keeps this size and name instead of settling on
    // a standard paper that is close to it.
    const QPageSize fourBySix(
        QSizeF(288, 432), QPageSize::Point, QStringLiteral("4x6"), QPageSize::ExactMatch);
    struct Row
    {
        const char *name;
        QMarginsF margins; // left, top, right, bottom
        bool kept;
    };
    // Points, at 72 to 25.4 mm: -5 mm is -14.17 and 999 mm is 2831.81, far more than the paper's
    // height of 432. In the second row 150 + 150 = 300 exceeds the width of 288. In the third,
    // 11.34 across and 42.52 down leave plenty of room.
    const Row rows[] = {
        { "the operator's report: -5 mm top, 999 mm bottom", { 4.25, -14.17, 7.09, 2831.81 }, false },
        { "left and right wider than the paper", { 150, 0, 150, 0 }, false },
        { "margins that fit", { 4.25, 14.17, 7.09, 28.35 }, true },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PrintInfo info = sampleInfo(QStringLiteral("Booth Printer"));
        info.setPaper(fourBySix);
        info.setLeftMargin(row.margins.left());
        info.setTopMargin(row.margins.top());
        info.setRightMargin(row.margins.right());
        info.setBottomMargin(row.margins.bottom());
        // Written as an older version wrote it, past the checks of today's dialog.
        store()->setValue(UserPrefs::printInfoKey(PrintType::strip), info.toJson());

        // A new capture for each row, opened just before loading, so the count below holds this
        // row's warnings only.
        testsupport::LogCapture log;
        const std::optional<PrintInfo> loaded = prefs->loadPrintInfo(PrintType::strip);
        ASSERT_TRUE(loaded);
        const std::vector<QString> warnings = log.texts("framelight.printing", QtWarningMsg);
        if (row.kept) {
            // Margins that fit must come back exactly as stored and without a warning.
            EXPECT_EQ(loaded->margins(), row.margins);
            EXPECT_TRUE(warnings.empty());
            continue;
        }
        // All four sides go to zero, including those that were harmless by themselves, such as the
        // left margin of 4.25 in the first row.
        EXPECT_EQ(loaded->margins(), QMarginsF());
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_TRUE(warnings.front().contains(QStringLiteral("strip prints")))
            << warnings.front().toStdString();
        EXPECT_TRUE(warnings.front().contains(QStringLiteral("margins 0"))) << warnings.front().toStdString();
        // Everything else of the setup stays.
        EXPECT_TRUE(loaded->singleStripMode());
        EXPECT_EQ(loaded->paper().name(), QStringLiteral("4x6"));
    }
}
