/*
 * Runs the relay program as a separate process and checks its exit code, output and stored
 * settings; one test calls CommandLine::parse and apply directly instead. Runs that should end by
 * themselves go through runRelay, which waits for the exit, while headless runs use RelayProcess,
 * which is started, watched through its output and then stopped. Each test that starts the program
 * takes a folder of its own for the configuration, so what is read back afterwards comes from that
 * test. Tests that need print queues take their names from environment variables and first assert
 * that they run inside the test environment.
 */
#include "commandline.h"
#include "qtestsupport.h"
#include "relaycoordinator.h"
#include "relayprocess.h"
#include "relaysetups.h"
#include "userprefs.h"
#include "viewcontrollerfixture.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

using namespace relaytest;

namespace {

// The outcome of one run. The exit code stays -1 and both texts stay empty when the program did
// not end normally, and -1 matches no code the tests expect.
struct RelayRun
{
    int exitCode = -1;
    QString standardOutput;
    QString standardError;
};

RelayRun runRelay(const QStringList &arguments, const QString &configHome)
{
    QProcess process;
    // The child inherits the whole environment except for the configuration folder, which keeps it
    // away from the settings of the user running the tests.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(FRAMELIGHT_RELAY_PATH), arguments);
    RelayRun result;
    // The wait also fails when the program could not be started. Killing and then waiting makes
    // sure that no child is still running when the QProcess is destroyed.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitCode();
    result.standardOutput = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.standardError = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

} // namespace

// What answers at once, without a display or any service, and what is refused as a usage error.
TEST(CommandLine, AnswersHelpAndVersionAndRefusesWhatItDoesNotKnow)
{
    // One folder serves all the runs of this test, so the check for a settings file at the end
    // covers every one of them.
    const QString configHome = freshFolder(QStringLiteral("cli"));
    struct Case
    {
        QStringList arguments;
        int exitCode;
        QString inStandardOutput;
        QString inStandardError;
    };
    // An expected text left as {} checks nothing, because any output contains an empty text. The
    // last row is one byte over the limit: 64 letters of one byte each against 63.
    const Case cases[] = {
        { { QStringLiteral("--version") }, 0, QStringLiteral("framelight-relay 0.1.0\n"), {} },
        { { QStringLiteral("--help") }, 0, QStringLiteral("--standard-printer <QUEUE>"), {} },
        { { QStringLiteral("--help") }, 0, QStringLiteral("Usage: framelight-relay [options]\n"), {} },
        { { QStringLiteral("--headless"), QStringLiteral("--print-everything") }, 2, {},
            QStringLiteral("Unknown option 'print-everything'") },
        { { QStringLiteral("--name") }, 2, {}, QStringLiteral("Missing value after '--name'") },
        { { QStringLiteral("extra") }, 2, {}, QStringLiteral("Unexpected argument: extra") },
        { { QStringLiteral("--name"), QStringLiteral("A"), QStringLiteral("--name"), QStringLiteral("B") }, 2,
            {}, QStringLiteral("--name is given more than once") },
        { { QStringLiteral("--name"), QStringLiteral(" ") }, 2, {}, QStringLiteral("--name: Enter a name") },
        { { QStringLiteral("--name"), QString(64, QLatin1Char('n')) }, 2, {},
            QStringLiteral(
                "--name: The name is too long for the network: at most 63 bytes, this one has 64") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const RelayRun run = runRelay(c.arguments, configHome);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.standardError.toStdString();
        EXPECT_TRUE(run.standardOutput.contains(c.inStandardOutput)) << run.standardOutput.toStdString();
        EXPECT_TRUE(run.standardError.contains(c.inStandardError)) << run.standardError.toStdString();
    }
    // --help also names every option a box without a screen needs.
    const QString help = runRelay({ QStringLiteral("--help") }, configHome).standardOutput;
    for (const char *option : { "--name <NAME>", "--strip-printer <QUEUE>", "--headless", "--version" }) {
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
    }
    // Even the runs that were given a usable name next to a mistake, such as A followed by B, must
    // not have stored it.
    EXPECT_FALSE(QFile::exists(settingsFile(configHome)));
}

// A queue that is not there: the error lists the queues there are, and nothing stored changes, not even the
// settings given beside it.
TEST(CommandLine, AnUnknownQueueChangesNothingAndListsTheQueues)
{
    ASSERT_TRUE(insideTestEnvironment());
    const QString configHome = freshFolder(QStringLiteral("cli-queue"));
    const QString file = settingsFile(configHome);
    {
        // The inner scope matters: QSettings writes its file at the latest when it is destroyed,
        // so the file is complete before it is read and before the relay starts.
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(QString::fromLatin1(UserPrefs::kServerNameKey), QStringLiteral("Booth"));
    }
    QFile before(file);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    // The raw bytes are kept rather than the values, so that a rewrite of the file with the same
    // settings in another form would show as well.
    const QByteArray stored = before.readAll();

    // The name and the standard printer are valid and come before the unknown strip queue. If the
    // relay stored settings one by one as it checked them, these two would already be in the file.
    const RelayRun run = runRelay(
        { QStringLiteral("--headless"), QStringLiteral("--name"), QStringLiteral("Other"),
            QStringLiteral("--standard-printer"), qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_OTHER"),
            QStringLiteral("--strip-printer"), QStringLiteral("no-such-queue") },
        configHome);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.standardError.contains(QStringLiteral("There is no print queue \"no-such-queue\"")))
        << run.standardError.toStdString();
    for (const char *queue : { "FRAMELIGHT_TEST_QUEUE_DEFAULT", "FRAMELIGHT_TEST_QUEUE_OTHER" }) {
        EXPECT_TRUE(run.standardError.contains(qEnvironmentVariable(queue)))
            << run.standardError.toStdString();
    }
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), stored);
}

// A box without a screen: no display at all, the settings from the command line, a photo printed where they
// say, the status in the log, and SIGTERM ends it cleanly. The settings stay for the next launch.
TEST(Headless, WithoutADisplayTheRelayRunsHeadlessWithItsCommandLineSettingsAndEndsCleanly)
{
    ASSERT_TRUE(insideTestEnvironment());
    const QString other = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_OTHER");
    const QString folder = freshFolder(QStringLiteral("headless"));
    const QString configHome = QDir(folder).filePath(QStringLiteral("config"));
    RelayProcess relay(configHome, QDir(folder).filePath(QStringLiteral("data")),
        QDir(folder).filePath(QStringLiteral("usb")));
    // No platform is named and the arguments leave out --headless, so running headless has to be
    // the relay's own choice, which the log line checked below confirms.
    relay.setEnvironmentVariable(QStringLiteral("QT_QPA_PLATFORM"), std::nullopt);
    // The strip printer is a photo printer that has no A4: it takes its own paper, not the default queue's.
    const QString dnp = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_DNP");
    relay.setArguments({ QStringLiteral("--name"), QStringLiteral("Box 3"),
        QStringLiteral("--standard-printer"), other, QStringLiteral("--strip-printer"), dnp });
    // Taken before the relay starts, because the queue may still list jobs from earlier runs.
    const QStringList jobsBefore = jobsOn(other);
    ASSERT_TRUE(relay.start());

    // The photo may be posted only after this line, since before it the relay need not be
    // accepting requests yet.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return relay.output().contains(QStringLiteral("Ready: capture apps can send photos"));
    })) << relay.output().toStdString();
    EXPECT_TRUE(relay.output().contains(QStringLiteral("running headless"))) << relay.output().toStdString();
    QStringList services;
    // The list is stored outside the lambda so that a failure can show what was found last. The
    // whole list is compared, so a second service on the network would fail the test too.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        services = browseRelayServices();
        return services == QStringList { QStringLiteral("Box 3 11000") };
    })) << services.join(QLatin1Char('|')).toStdString();

    const std::optional<HttpReply> reply
        = postPhoto({ { QStringLiteral("print_type"), QStringLiteral("standard") },
            { QStringLiteral("number_of_copies"), QStringLiteral("1") },
            { QStringLiteral("device_id"), QStringLiteral("ipad-9") } });
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body.value(QStringLiteral("status")), QJsonValue(true));
    // The jobs are read once, without polling, because ResponseProcessor builds its reply only
    // after the print task has ended. Removing the earlier jobs leaves the new ones: a and b
    // before, and a, b and c now, leave c.
    QStringList newJobs = jobsOn(other);
    for (const QString &job : jobsBefore) {
        newJobs.removeAll(job);
    }
    EXPECT_EQ(newJobs.size(), 1);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return relay.output().contains(
            QStringLiteral("Printed a standard print, 1 copy, from ipad-9 on ") + other);
    })) << relay.output().toStdString();

    // Stopping comes before the remaining checks: the output is then complete, and the settings
    // are read after the process that writes them has ended.
    EXPECT_EQ(relay.stop(), 0) << relay.output().toStdString();
    EXPECT_TRUE(relay.output().contains(QStringLiteral("Stopping"))) << relay.output().toStdString();
    // Both kinds have their printer: the log does not ask for one.
    EXPECT_TRUE(relay.output().contains(QStringLiteral("Strips go to ") + dnp + QStringLiteral(" (")))
        << relay.output().toStdString();
    EXPECT_FALSE(relay.output().contains(QStringLiteral("no printer has been chosen")))
        << relay.output().toStdString();

    QSettings settings(settingsFile(configHome), QSettings::IniFormat);
    EXPECT_EQ(
        settings.value(QString::fromLatin1(UserPrefs::kServerNameKey)).toString(), QStringLiteral("Box 3"));
    const std::optional<PrintInfo> strip
        = PrintInfo::fromJson(settings.value(UserPrefs::printInfoKey(PrintType::strip)).toByteArray());
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->printerName(), dnp);
    // The media name gives the size in points: 288 by 432 is 4 by 6 inches at 72 points to the
    // inch.
    EXPECT_EQ(strip->mediaName(), QByteArray("w288h432"));
}

// Inside scripts/testenv: a queue given on the command line is set up as the print dialog sets it up: the
// paper the queue's driver prints on, named as the driver names it; the kind's own paper when the queue is
// the one it prints on already.
TEST(CommandLine, APrinterGivenIsStoredWithThePaperItsDriverPrintsOn)
{
    ASSERT_TRUE(insideTestEnvironment());
    const QString dnp = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_DNP");
    const QString selphy = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_SELPHY");
    struct Row
    {
        const char *name;
        /// The strips' stored setup before, on the DNP's cut strips; else none.
        bool stripsOnDnp;
        const char *option;
        QString queue;
        PrintType stored;
        QByteArray media;
    };
    // The rows cover a kind with no setup, a kind given the queue it already uses, and a kind
    // moved to another queue. Only the second may keep the cut-strip paper; in the third,
    // w288h432-div2 has to give way to Postcard, as that paper belongs to the other printer.
    const Row rows[] = {
        { "a fresh standard setup on the DNP", false, "--standard-printer", dnp, PrintType::standard,
            "w288h432" },
        { "the strips' own queue again", true, "--strip-printer", dnp, PrintType::strip, "w288h432-div2" },
        { "the strips moved to the SELPHY", true, "--strip-printer", selphy, PrintType::strip, "Postcard" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        uifakes::AppFixture app;
        app.backend->knownPrinters << dnp << selphy;
        if (row.stripsOnDnp) {
            PrintInfo strips;
            strips.setPrinterName(dnp);
            // The size is in points, 297.6 by 460.8, or about 4.13 by 6.4 inches. ExactMatch keeps
            // QPageSize from replacing it with a standard size that is close to it.
            strips.setPaper(QPageSize(
                QSizeF(297.6, 460.8), QPageSize::Point, QStringLiteral("2x6*2"), QPageSize::ExactMatch));
            strips.setMediaName("w288h432-div2");
            // A value to recognise later: it shows whether apply changed the stored setup or
            // replaced it with a new one.
            strips.setTopMargin(10);
            app.prefs().savePrintInfo(strips, PrintType::strip);
        }
        // The list begins with the program's name, as QCoreApplication::arguments does, so the
        // option is the second element.
        const CommandLine::Parsed parsed = CommandLine::parse(
            { QStringLiteral("framelight-relay"), QString::fromLatin1(row.option), row.queue });
        ASSERT_EQ(parsed.action, CommandLine::Action::run) << parsed.text.toStdString();

        // The last argument supplies the names of the existing queues. It returns just the row's
        // queue, so the option passes the check that the unknown queue fails in the test above.
        const std::optional<QString> error = CommandLine::apply(
            parsed, app.delegate->coordinator(), [&] { return QStringList { row.queue }; });

        // The streamed text is evaluated only when the expectation fails, so the empty optional is
        // not dereferenced on success.
        EXPECT_FALSE(error) << error->toStdString();
        const std::optional<PrintInfo> saved = app.prefs().loadPrintInfo(row.stored);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->printerName(), row.queue);
        EXPECT_EQ(saved->mediaName(), row.media);
        if (row.stripsOnDnp) {
            EXPECT_EQ(saved->topMargin(), 10) << "the rest of the setup stays";
        }
    }
}

// A first start without a screen and without printers given: the log says where each kind goes, that no
// printer was chosen, which option chooses one, and which photo printers there are (the dye-subs of
// scripts/testenv, best first; not the raw queues).
TEST(Headless, AFirstStartSaysWhereEachKindGoesAndHowToChooseAPhotoPrinter)
{
    ASSERT_TRUE(insideTestEnvironment());
    const QString folder = freshFolder(QStringLiteral("headless-first"));
    RelayProcess relay(QDir(folder).filePath(QStringLiteral("config")),
        QDir(folder).filePath(QStringLiteral("data")), QDir(folder).filePath(QStringLiteral("usb")));
    // The configuration folder is new and no printer option is given, so neither kind of print has
    // a stored printer.
    relay.setArguments({ QStringLiteral("--headless") });
    ASSERT_TRUE(relay.start());
    // The list of photo printers is the last thing waited for; the other lines are checked after
    // the stop, when their order no longer matters.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return relay.output().contains(QStringLiteral("Photo printers on this computer"));
    })) << relay.output().toStdString();
    EXPECT_EQ(relay.stop(), 0);
    const QString output = relay.output();
    SCOPED_TRACE(output.toStdString());

    // Both kinds are expected on the default queue, each with the option that changes it.
    const QString fallback = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_DEFAULT");
    for (const QString &line : QStringList { QStringLiteral("Standard prints go to ") + fallback,
             QStringLiteral("Choose one with --standard-printer QUEUE"),
             QStringLiteral("Strips go to ") + fallback,
             QStringLiteral("Choose one with --strip-printer QUEUE") }) {
        EXPECT_TRUE(output.contains(line)) << line.toStdString();
    }
    // The first section call takes what follows the label, the second cuts it at the end of the
    // line. A log without the label gives an empty text, on which the checks for the printers
    // fail.
    const QString listed = output.section(QStringLiteral("Photo printers on this computer, best first: "), 1)
                               .section(QLatin1Char('\n'), 0, 0);
    const QString dnp = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_DNP");
    const QString selphy = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_SELPHY");
    EXPECT_TRUE(listed.contains(dnp + QStringLiteral(" (Dai Nippon Printing DS620; paper 4x6, ")));
    EXPECT_TRUE(listed.contains(QStringLiteral("2x6*2")));
    EXPECT_TRUE(listed.contains(selphy + QStringLiteral(" (Canon SELPHY CP1300; paper Postcard")));
    // Checked on the extracted line and not on the whole output, where the default queue does
    // appear as the place both kinds go to.
    EXPECT_FALSE(listed.contains(fallback));
    EXPECT_FALSE(listed.contains(qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_SIM")));
    // Said once, not at every change of the configuration.
    EXPECT_EQ(output.count(QStringLiteral("Photo printers on this computer")), 1);
}
