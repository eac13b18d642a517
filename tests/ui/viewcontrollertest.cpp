/*
 * Drives the main window's controller in a relay built from fakes and checks what it shows,
 * stores, prints and reports. A test builds an AppFixture, scripts stored preferences, failures or
 * dialog answers, and calls launch(), which creates the controller and waits for the page setups.
 * Print requests go through the handler installed on a fake transport, and results are read back
 * from the shared journal, the recorded events and errors, and the fake print back end. Work
 * queued to the main thread needs its event loop, so tests poll with waitUntil, or run the loop
 * for a fixed time to show that nothing more happens.
 */
#include "decoderplaces.h"
#include "discoveryserviceerror.h"
#include "imagedecoder.h"
#include "imageview.h"
#include "printservererror.h"
#include "qtestsupport.h"
#include "requestrefusal.h"
#include "viewcontrollerfixture.h"

#include <QAccessible>
#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace uifakes;
using namespace std::chrono_literals;

namespace {

// The description ends up inside the alert: "Unable to start Wireless Printer. " followed by this
// sentence. A change of wording here has to be matched in the alert text expected below.
const Error kPortInUse(
    QStringLiteral("HttpImageServer"), 98, QStringLiteral("Port 11000 is already in use."));

// With saveToFile the printer name stays set beside the save disposition. The window then shows
// "Save to File", while usage events still name the printer, so tests can tell the two apart.
PrintInfo savedInfo(const QString &printer, bool saveToFile = false)
{
    PrintInfo info;
    info.setPrinterName(printer);
    info.setTopMargin(9);
    if (saveToFile) {
        info.setJobDisposition(PrintInfo::JobDisposition::save);
        info.setSavingURL(QUrl::fromLocalFile(QStringLiteral("/tmp/booth.pdf")));
    }
    return info;
}

// Calls the handler installed on a transport from a thread of its own, as a transport does.
std::optional<VoidTask> sendFromTransportThread(FakePrintServer &transport, const PrintRequest &request)
{
    // Written by the thread and read only after join(), so it needs no lock. join() blocks the
    // caller without running its event loop: a handler that waited for the main thread would hang
    // here. The task returned may still be unfinished, and its main-thread steps run only once the
    // caller runs the loop.
    std::optional<VoidTask> task;
    std::thread thread([&] { task = transport.handler()(request); });
    thread.join();
    return task;
}

QImage photo(int width = 60, int height = 40)
{
    QImage image(width, height, QImage::Format_RGB32);
    // QImage leaves the pixels of a new image uninitialised, so they are filled before anything
    // prints, encodes or shows them.
    image.fill(Qt::darkCyan);
    return image;
}

} // namespace

TEST(ViewController, LabelsAfterLoadShowTheRestoredNameAndPrinters)
{
    struct Row
    {
        const char *label;
        // nullopt leaves the preference unwritten, so the row expects the default; the same goes
        // for the two setups below.
        std::optional<QString> storedName;
        std::optional<PrintInfo> standard;
        std::optional<PrintInfo> strip;
        QString expectedName;
        QString expectedStandard;
        // A setup that saves to a file is shown as "Save to File", not by its printer: the second
        // row stores framelight-b for strips and still expects that text.
        QString expectedStrip;
    };
    const Row rows[] = {
        { "fresh store", std::nullopt, std::nullopt, std::nullopt, QStringLiteral("Framelight Print Server"),
            QStringLiteral("framelight-a"), QStringLiteral("framelight-a") },
        { "stored name and setups", QStringLiteral("Booth 7"), savedInfo(QStringLiteral("framelight-b")),
            savedInfo(QStringLiteral("framelight-b"), true), QStringLiteral("Booth 7"),
            QStringLiteral("framelight-b"), QStringLiteral("Save to File") },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        // A fixture for each row: its store name contains a new UUID, so "Booth 7" saved by one
        // row cannot turn up in another.
        AppFixture app;
        if (row.storedName) {
            // The composed server was built with the name read in the fixture's constructor,
            // before this line. The publication expected under "Booth 7" therefore depends on the
            // preference as it stands at launch.
            app.prefs().setServerName(*row.storedName);
        }
        if (row.standard) {
            app.prefs().savePrintInfo(*row.standard, PrintType::standard);
        }
        if (row.strip) {
            app.prefs().savePrintInfo(*row.strip, PrintType::strip);
        }
        ViewController &controller = app.launch();

        // Stored setups and defaults alike were read without making the main thread wait for the print
        // system.
        EXPECT_EQ(app.backend->queriesOnMainThread, 0);
        EXPECT_EQ(controller.nameLabel()->text(), row.expectedName);
        EXPECT_EQ(controller.standardPrinterNameLabel()->text(), row.expectedStandard);
        EXPECT_EQ(controller.stripPrinterNameLabel()->text(), row.expectedStrip);
        EXPECT_EQ(controller.discoveryService().displayName(), row.expectedName);
        if (row.strip) {
            // The setup was saved for PrintType::strip, yet it is asked for as landscapeStrip:
            // both strip kinds are expected to use the same one.
            EXPECT_EQ(controller.printer().printInfo(PrintType::landscapeStrip), *row.strip);
        }
        // Installed on both transports, started, and published under the name.
        EXPECT_TRUE(app.http->handler());
        EXPECT_TRUE(app.usb->handler());
        EXPECT_TRUE(app.printServer->isStarted());
        EXPECT_EQ(app.journal.count(QStringLiteral("publish ") + row.expectedName), 1);
        // The publication is asked for during launch, but its net service appears only when it has
        // succeeded, which takes further turns of the event loop.
        EXPECT_TRUE(
            testsupport::waitUntil([&] { return controller.discoveryService().netService() != nullptr; }));
        EXPECT_EQ(*app.dialogs.runs, 0);
    }
}

TEST(ViewController, HeldPortAtLaunchIsShownAndRetryStartsOnlyTheHttpMemberOneSecondLater)
{
    AppFixture app;
    // Has to be set before launch(), which starts the servers. The second transport gets no error,
    // so one member runs and the other does not.
    app.http->startError = kPortInUse;
    QStringList alerts;
    qint64 clickedAt = 0;
    // The click is timed with the journal's own clock, which makes clickedAt comparable with the
    // times of journal entries. clickButton records it only when it is given both the pointer and
    // the journal.
    app.dialogs.answers->push_back(clickButton(QStringLiteral("Retry"), &alerts, &clickedAt, &app.journal));
    app.launch();

    // The publication still runs; the alert follows its outcome.
    ASSERT_TRUE(testsupport::waitUntil([&] { return alerts.size() == 1; }));
    EXPECT_EQ(
        alerts.front(), QStringLiteral("Unable to start Wireless Printer. Port 11000 is already in use."));
    EXPECT_EQ(app.journal.count(QStringLiteral("publish Framelight Print Server")), 1);
    ASSERT_EQ(app.errors->size(), 1u);
    // What is reported is the composed server's error, not the transport's kPortInUse, and its
    // description is the very text shown to the operator.
    EXPECT_EQ(app.errors->front().domain(), QStringLiteral("ComposedPrintServer.Error"));
    EXPECT_EQ(app.errors->front().localizedDescription(), alerts.front());

    // Clears the fault while the retry is still waiting out its second. If it stayed set, the
    // second start would fail too and ask for a dialog answer that is not scripted.
    app.http->startError.reset();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return app.journal.count(QStringLiteral("Wireless Printer start")) == 2; }, 5s));
    // Searching from the click onward skips the failed start at launch. The result can be
    // dereferenced because the wait above has already seen the second start.
    const qint64 retriedAt = *app.journal.firstAfter(QStringLiteral("Wireless Printer start"), clickedAt);
    // The nominal delay is 1000 ms. The lower bound allows a timer to fire up to 50 ms early, and
    // the upper one leaves room for a busy machine.
    EXPECT_GE(retriedAt - clickedAt, 950);
    EXPECT_LE(retriedAt - clickedAt, 3000);
    // Gives a surplus start or publication time to reach the journal, so that the counts of one
    // below mean something.
    testsupport::runEventLoopFor(300ms);
    EXPECT_EQ(app.journal.count(QStringLiteral("USB Print Server start")), 1);
    EXPECT_EQ(app.journal.count(QStringLiteral("publish Framelight Print Server")), 1);
    EXPECT_TRUE(app.printServer->isStarted());
    EXPECT_EQ(*app.dialogs.runs, 1);
    EXPECT_EQ(app.terminations, 0);
}

TEST(ViewController, QuitInTheStartFailureAlertEndsTheApplicationWithoutRetry)
{
    AppFixture app;
    app.http->startError = kPortInUse;
    app.dialogs.answers->push_back(clickButton(QStringLiteral("Quit")));
    app.launch();
    ASSERT_TRUE(testsupport::waitUntil([&] { return app.terminations == 1; }));
    // Longer than the one-second delay of a retry, so a retry that Quit failed to prevent would
    // show up as a second start.
    testsupport::runEventLoopFor(1500ms);
    EXPECT_EQ(app.journal.count(QStringLiteral("Wireless Printer start")), 1);
}

TEST(ViewController, FailedPublicationIsShownAndRetryPublishesAgain)
{
    AppFixture app;
    // launch() copies the list into the publisher's queue, and each entry fails one publication.
    // With a single entry the first publication fails and the one made by the retry succeeds.
    app.failPublications = { DiscoveryServiceError::kCollision };
    QStringList alerts;
    qint64 clickedAt = 0;
    app.dialogs.answers->push_back(clickButton(QStringLiteral("Retry"), &alerts, &clickedAt, &app.journal));
    ViewController &controller = app.launch();

    ASSERT_TRUE(testsupport::waitUntil([&] { return alerts.size() == 1; }));
    EXPECT_EQ(alerts.front(),
        QStringLiteral(
            "An error occurred publishing the print service on the network. A Bonjour service with the "
            "same name is already present on the network."));
    ASSERT_EQ(app.errors->size(), 1u);
    // A publication error is reported with its own code, unlike a start failure, which arrives
    // wrapped in the composed server's error.
    EXPECT_EQ(app.errors->front().code(), DiscoveryServiceError::kCollision);

    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return app.journal.count(QStringLiteral("publish Framelight Print Server")) == 2; }, 5s));
    // Both publications use the same name, so only the time of the click tells the second from the
    // first.
    const qint64 republishedAt
        = *app.journal.firstAfter(QStringLiteral("publish Framelight Print Server"), clickedAt);
    EXPECT_GE(republishedAt - clickedAt, 950);
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return controller.discoveryService().netService() != nullptr; }));
    testsupport::runEventLoopFor(200ms);
    // The servers were started; the retry does not start them again.
    EXPECT_EQ(app.journal.count(QStringLiteral("Wireless Printer start")), 1);
    EXPECT_EQ(*app.dialogs.runs, 1);
}

TEST(ViewController, WithoutAReportingServiceFailuresAreStillShown)
{
    // Without reporting the fixture never sets app.events and app.errors. They stay null here and
    // must not be dereferenced.
    AppFixture app(false);
    app.http->startError = kPortInUse;
    QStringList alerts;
    app.dialogs.answers->push_back(clickButton(QStringLiteral("Quit"), &alerts));
    app.launch();
    ASSERT_TRUE(testsupport::waitUntil([&] { return alerts.size() == 1; }));
    EXPECT_EQ(app.terminations, 1);

    // The terminate action only raises a counter, so the relay is still there after Quit. The
    // handler is installed on the transport although its start failed, and a request through it
    // must print without a reporting service.
    const auto task = sendFromTransportThread(
        *app.http, PrintRequest(photo(), QStringLiteral("standard"), 1, {}, {}, {}));
    ASSERT_TRUE(task);
    ASSERT_TRUE(testsupport::waitUntil([&] { return task->isFinished(); }));
    EXPECT_TRUE(task->isCompleted());
    EXPECT_EQ(app.backend->jobs(), 1);
}

TEST(ViewController, UsageEventAttributesFollowTheRequestAndItsOutcome)
{
    struct Row
    {
        const char *label;
        QString type;
        quint64 copies;
        // An empty value is not the same as none: QString() gives the event a user_id of "", while
        // {} leaves the attribute out. The same distinction is open to the two fields below.
        std::optional<QString> userID;
        std::optional<QString> appVersion;
        std::optional<QString> deviceID;
        bool printFails;
        std::optional<QVariantMap> expectedEvent; // nothing: no event at all
        // Jobs that reached the back end, whether or not they succeeded: the failed print counts
        // as 1. Zero copies make no job, yet the request completes and its event has a count of
        // "0".
        int expectedJobs;
    };
    const QString printer = QStringLiteral("framelight-a");
    // Kinds are matched exactly: "Standard" with a capital and "standard " with a blank are both
    // refused, without an event or a job. Copies are reported as text, so 2 becomes "2".
    const Row rows[] = {
        { "standard with all ids", QStringLiteral("standard"), 2, QStringLiteral("u1"), QStringLiteral("3.2"),
            QStringLiteral("d1"), false,
            QVariantMap { { "type", "standard" }, { "count", "2" }, { "printer_name", printer },
                { "user_id", "u1" }, { "app_version", "3.2" }, { "device_id", "d1" } },
            1 },
        { "strip with no copies", QStringLiteral("strip"), 0, {}, {}, {}, false,
            QVariantMap { { "type", "strip" }, { "count", "0" }, { "printer_name", printer } }, 0 },
        { "failed print", QStringLiteral("standard"), 1, {}, {}, {}, true,
            QVariantMap { { "type", "standard" }, { "count", "1" }, { "printer_name", printer },
                { "error", "The print server generated an unknown error." } },
            1 },
        { "only a device id", QStringLiteral("strip_landscape"), 3, {}, {}, QStringLiteral("iPad"), false,
            QVariantMap { { "type", "strip_landscape" }, { "count", "3" }, { "printer_name", printer },
                { "device_id", "iPad" } },
            1 },
        { "empty user id is present", QStringLiteral("standard"), 1, QString(), {}, {}, false,
            QVariantMap {
                { "type", "standard" }, { "count", "1" }, { "printer_name", printer }, { "user_id", "" } },
            1 },
        { "unknown kind", QStringLiteral("Standard"), 1, QStringLiteral("u1"), {}, {}, false, std::nullopt,
            0 },
        { "kind with a trailing blank", QStringLiteral("standard "), 1, {}, {}, {}, false, std::nullopt, 0 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        AppFixture app;
        ViewController &controller = app.launch();
        app.backend->fail = row.printFails;

        const PrintRequest request(photo(), row.type, row.copies, row.userID, row.appVersion, row.deviceID);
        const std::optional<VoidTask> task = sendFromTransportThread(*app.http, request);
        ASSERT_TRUE(task.has_value());
        if (!row.expectedEvent) {
            // Refused before anything is chained.
            ASSERT_TRUE(task->isFailed());
            // No wait comes before this check: the task has to be failed already when the handler
            // returns it.
            EXPECT_TRUE(PrintServerError::is(*task->error(), PrintServerError::Code::invalidRequest));
            EXPECT_EQ(task->error()->localizedDescription(),
                PrintServerError::invalidRequest().localizedDescription());
            // Events are posted to the main thread, so the loop has to run before an empty list
            // proves that none was sent.
            testsupport::runEventLoopFor(100ms);
            EXPECT_TRUE(app.events->empty());
            EXPECT_EQ(app.backend->jobs(), 0);
            continue;
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return task->isFinished(); }));
        // The usage event is posted to the main thread; the reply does not wait for it.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !app.events->empty(); }));
        ASSERT_EQ(app.events->size(), 1u);
        EXPECT_EQ(app.events->front().name, QStringLiteral("image_printed"));
        EXPECT_EQ(app.events->front().attributes, *row.expectedEvent);
        EXPECT_EQ(app.backend->jobs(), row.expectedJobs);
        if (row.printFails) {
            ASSERT_TRUE(task->isFailed());
            // The sender gets the print system's own error, domain and code included, while the
            // usage event has only its description under "error".
            EXPECT_EQ(task->error()->domain(), QStringLiteral("PrintErrorDomain"));
            EXPECT_EQ(task->error()->code(), 0);
        } else {
            EXPECT_TRUE(task->isCompleted());
        }
        // The last photo is shown in the main window.
        auto *preview = controller.findChild<ImageView *>(QStringLiteral("lastPhotoView"));
        // Reached by the failed print and the request for zero copies as well: the photo is shown
        // whatever became of the job.
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->image().size(), request.image().size());
    }
}

TEST(ViewController, SaveToFileJobsReportThePrinterNameNotTheDisplayName)
{
    AppFixture app;
    ViewController &controller = app.launch();
    PrintInfo toFile = savedInfo(QStringLiteral("framelight-b"), true);
    controller.printer().setPrintInfo(toFile, PrintType::standard);
    const PrintRequest request(photo(), QStringLiteral("standard"), 1, {}, {}, {});
    // A failed task has no job to ask, so the name comes from the setup configured for the kind:
    // framelight-b, even though that setup saves to a file.
    EXPECT_EQ(controller.eventPrinterName(request, Task<PrintInfo>::failed(PrintError::unknown())),
        QStringLiteral("framelight-b"));
    PrintInfo job = toFile;
    job.setPrinterName(QStringLiteral("framelight-a"));
    // A completed task carries the setup the job really used, and that wins over the configured
    // one: framelight-a instead of framelight-b.
    EXPECT_EQ(controller.eventPrinterName(request, Task<PrintInfo>::completed(job)),
        QStringLiteral("framelight-a"));
    // "poster" is no known kind and so has no setup to take a name from; the result is nullopt,
    // not an empty name.
    EXPECT_EQ(controller.eventPrinterName(PrintRequest(photo(), QStringLiteral("poster"), 1, {}, {}, {}),
                  Task<PrintInfo>::failed(PrintError::unknown())),
        std::nullopt);
}

// The relay runs on without its window: the coordinator, not the window, handles requests.
TEST(ViewController, RequestsArePrintedAndReportedAfterTheWindowIsGoneAndGetNoTaskOnceTheRelayIsGone)
{
    AppFixture app;
    app.launch();
    // A copy, because app.http is a plain pointer to a transport whose ownership was handed to the
    // delegate. The handler is called again after the delegate is gone, when that pointer can no
    // longer be used.
    const PrintRequestHandler handler = app.http->handler();
    app.controller.reset();
    const std::optional<VoidTask> task
        = handler(PrintRequest(photo(), QStringLiteral("standard"), 1, {}, {}, {}));
    ASSERT_TRUE(task);
    ASSERT_TRUE(testsupport::waitUntil([&] { return task->isFinished(); }));
    EXPECT_TRUE(task->isCompleted());
    EXPECT_EQ(app.backend->jobs(), 1);
    // The task can finish before its usage event is delivered, so the event needs a wait of its
    // own.
    EXPECT_TRUE(testsupport::waitUntil([&] { return app.events->size() == 1u; }));

    app.delegate.reset();
    // The handler outlives the coordinator it served. It has to notice that and return no task,
    // which differs from the failed task given for an invalid request.
    EXPECT_FALSE(handler(PrintRequest(photo(), QStringLiteral("standard"), 1, {}, {}, {})).has_value());
}

TEST(ViewController, AnAcceptedRequestIsPrintedEvenWhenTheRelayGoesBeforeItsPrintStep)
{
    AppFixture app;
    app.launch();
    // The helper joins its thread without running the event loop, so on return the request is
    // accepted but its print step is still waiting in the main thread's queue.
    const auto task = sendFromTransportThread(
        *app.http, PrintRequest(photo(), QStringLiteral("standard"), 1, {}, {}, {}));
    ASSERT_TRUE(task);
    // The print step is queued to the main thread; the window and the coordinator go first.
    app.controller.reset();
    app.delegate.reset();
    // Running the loop now delivers the queued step. It can still print because the fixture shares
    // ownership of the back end, which therefore outlives the delegate.
    ASSERT_TRUE(testsupport::waitUntil([&] { return task->isFinished(); }));
    EXPECT_TRUE(task->isCompleted());
    EXPECT_EQ(app.backend->jobs(), 1);
    // The print is owed to the sender, the usage event is not: with the delegate gone none is
    // recorded. The list itself is shared with the fixture and can still be read.
    EXPECT_TRUE(app.events->empty());
}

// The last photo stays on show until the next one; it must not keep one of the decoder's places for photos in
// memory, or every later upload would have one place less.
TEST(ViewController, TheLastPhotoShownHoldsNoPlaceOfTheDecoder)
{
    AppFixture app;
    ViewController &controller = app.launch();
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && photo().save(&buffer, "PNG"));
    {
        // The inner block ends the test's own decoded image, request and task before the places
        // are counted. QImage copies share their pixels, so one left alive here could hold a place
        // and be mistaken for the window's.
        const std::optional<QImage> decoded = ImageDecoder().decodeImage(png.toBase64());
        ASSERT_TRUE(decoded);
        const std::optional<VoidTask> task = sendFromTransportThread(
            *app.http, PrintRequest(*decoded, QStringLiteral("standard"), 1, {}, {}, {}));
        ASSERT_TRUE(task);
        ASSERT_TRUE(testsupport::waitUntil([&] { return task->isFinished(); }));
        // Lets steps still queued on the main thread finish and drop their copies of the photo,
        // the one that shows it in the window included.
        testsupport::runEventLoopFor(100ms);
    }
    auto *preview = controller.findChild<ImageView *>(QStringLiteral("lastPhotoView"));
    ASSERT_NE(preview, nullptr);
    // Without a photo on show the check below would pass for the wrong reason, as an empty view
    // holds no place.
    ASSERT_EQ(preview->image().size(), photo().size());

    // Tries to occupy every place at once; taken() becomes true only if none is held elsewhere, by
    // the photo on show for instance.
    testsupport::EveryDecoderPlace places(png.toBase64());
    EXPECT_TRUE(testsupport::waitUntil([&] { return places.taken(); }, 5s)) << "a place is still held";
    app.controller.reset(); // frees whatever the window held, so that a waiting decoder ends in any case
    places.join();
}

// The two choices about stopped printers are the operator's, in the window, and stored at once.
TEST(ViewController, ThePrinterStopChoicesInTheWindowAreStored)
{
    AppFixture app;
    ViewController &controller = app.launch();
    // Finds a check box by its visible words. The ampersand that marks the access key may stand
    // anywhere in the text, so it is removed first, from the copy that text() returns and not from
    // the widget. Gives null when nothing matches.
    const auto box = [&](const char *words) -> QCheckBox * {
        for (QCheckBox *candidate : controller.findChildren<QCheckBox *>()) {
            if (candidate->text().remove(QLatin1Char('&')).contains(QLatin1String(words))) {
                return candidate;
            }
        }
        return nullptr;
    };
    QCheckBox *resume = box("Resume automatically");
    QCheckBox *accept = box("Accept prints while a printer is stopped");
    ASSERT_NE(resume, nullptr);
    ASSERT_NE(accept, nullptr);
    EXPECT_TRUE(resume->isChecked());
    EXPECT_FALSE(accept->isChecked());

    // Each click turns a box away from the default checked above, so the stored false and true
    // cannot be mistaken for defaults. The preferences are read straight afterwards, with no step
    // to save them.
    resume->click();
    accept->click();
    EXPECT_FALSE(app.prefs().resumeAutomatically());
    EXPECT_TRUE(app.prefs().acceptPrintsWhileStopped());
}

// Closing the window while a print is under way asks first; Cancel keeps everything running, a confirmed stop
// lets the print finish and is answered before the relay quits. Ctrl+Q goes the same way.
TEST(ViewController, ClosingWithAPrintUnderWayAsksAndAConfirmedStopFinishesThePrint)
{
    AppFixture app;
    ViewController &controller = app.launch();
    controller.show();
    // A closed gate holds the job inside the back end, which keeps a print under way for as long
    // as the test needs it.
    app.backend->setGateOpen(false);
    std::optional<VoidTask> task;
    // The task is written on this thread and must not be read before transport.join() further
    // down.
    std::thread transport([&] {
        task = app.http->handler()(PrintRequest(photo(), QStringLiteral("standard"), 1, {}, {}, {}));
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return app.backend->running == 1; }));

    QStringList questions;
    app.dialogs.answers->push_back(clickButton(QStringLiteral("Cancel"), &questions));
    QAction *quit = nullptr;
    for (QAction *action : controller.actions()) {
        if (action->shortcut() == QKeySequence(QKeySequence::Quit)) {
            quit = action;
        }
    }
    ASSERT_NE(quit, nullptr) << "no Ctrl+Q";
    // The scripted answer runs inside trigger(), so the question and its effects can be checked
    // without a wait.
    quit->trigger();
    EXPECT_EQ(questions, QStringList { QStringLiteral("Stop the print server?") });
    EXPECT_TRUE(controller.isVisible());
    EXPECT_EQ(app.terminations, 0);

    // clickButton compares the whole button text, so the ampersand of the access key is part of
    // it; "Stop the Server" alone would find no button.
    app.dialogs.answers->push_back(clickButton(QStringLiteral("&Stop the Server"), &questions));
    controller.close();
    EXPECT_EQ(questions.size(), 2);
    // The confirmed stop hides the window at once, although the print is still held at the gate
    // and the relay has to stay until it is done.
    EXPECT_FALSE(controller.isVisible());
    testsupport::runEventLoopFor(std::chrono::milliseconds(200));
    EXPECT_EQ(app.terminations, 0) << "the relay quit with a print under way";

    // Only now can the job end. The order to keep is print, then reply to the transport, then
    // termination.
    app.backend->setGateOpen(true);
    transport.join();
    ASSERT_TRUE(task);
    EXPECT_TRUE(task->isCompleted());
    EXPECT_TRUE(testsupport::waitUntil([&] { return app.terminations == 1; }));
    EXPECT_EQ(app.backend->jobs(), 1);
}

// Every control says what it is about to assistive technologies, the printer it concerns included, and no two
// of the window's buttons share a name or an access key.
TEST(ViewController, EveryControlHasAnAccessibleNameOfItsOwnAndAnAccessKey)
{
    AppFixture app;
    ViewController &controller = app.launch();
    QStringList names;
    QList<QChar> keys;
    // The search goes through all levels of nesting, so controls inside group boxes or layouts'
    // containers are checked as well.
    for (QWidget *widget : controller.findChildren<QWidget *>()) {
        const bool interactive = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget)
            || qobject_cast<QAbstractSpinBox *>(widget);
        // The parts of a spin box or a list are theirs: the spin box or list is the control.
        const bool part = widget->parent()->inherits("QAbstractSpinBox")
            || widget->parent()->inherits("QAbstractItemView");
        if (!interactive || part) {
            continue;
        }
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        const QString name = accessible->text(QAccessible::Name);
        EXPECT_FALSE(name.isEmpty()) << widget->metaObject()->className() << " "
                                     << widget->objectName().toStdString();
        EXPECT_FALSE(names.contains(name)) << name.toStdString() << " names two controls";
        names << name;
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            const qsizetype amp = button->text().indexOf(QLatin1Char('&'));
            // indexOf gives -1 for a text without an ampersand. Stopping here keeps the line below
            // from taking the first letter as the key.
            ASSERT_GE(amp, 0) << button->text().toStdString() << " has no access key";
            // Access keys ignore case, so they are compared in lower case: "&Stop" and "re&set"
            // would both give s and clash.
            const QChar key = button->text().at(amp + 1).toLower();
            EXPECT_FALSE(keys.contains(key)) << button->text().toStdString() << " repeats an access key";
            keys << key;
        }
    }
    EXPECT_TRUE(names.contains(QStringLiteral("Configure the standard printer")));
    EXPECT_TRUE(names.contains(QStringLiteral("Configure the strip printer")));
    // The light is not an interactive control, so the loop above passed over it and it is looked
    // up by its object name.
    QAccessibleInterface *light = QAccessible::queryAccessibleInterface(
        controller.findChild<QWidget *>(QStringLiteral("serviceStatusIndicator")));
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->text(QAccessible::Name), QStringLiteral("Print server status light"));
    QAccessibleInterface *refusals = QAccessible::queryAccessibleInterface(controller.refusedRequestsLabel());
    ASSERT_NE(refusals, nullptr);
    EXPECT_EQ(refusals->text(QAccessible::Name), QStringLiteral("Refused print requests"));
    // A line named for what it is about is read by its description: what it says.
    EXPECT_EQ(refusals->text(QAccessible::Description), QStringLiteral("No request refused since the start"));
    int statusLines = 0;
    for (QLabel *label : controller.findChildren<QLabel *>()) {
        if (label->accessibleName().endsWith(QStringLiteral("printer status"))) {
            ++statusLines;
            EXPECT_EQ(label->accessibleDescription(), label->text()) << label->accessibleName().toStdString();
        }
    }
    // Guards the loop above, which would check nothing and still pass if no label's name ended in
    // "printer status".
    EXPECT_EQ(statusLines, 2);
    EXPECT_TRUE(names.contains(QStringLiteral("Standard printer: Paper loaded…")));
}

// A request the transports refuse gets only "The request was invalid." back; the operator sees in the window
// how many were refused and why the last one was, and the report keeps a line of each. Refusals come from
// the transports' threads, and what an app sent is shown as text, never as markup.
TEST(ViewController, RefusedRequestsAreCountedShownAndReported)
{
    AppFixture app;
    ViewController &controller = app.launch();
    EXPECT_EQ(controller.refusedRequestCount(), 0);
    EXPECT_EQ(
        controller.refusedRequestsLabel()->text(), QStringLiteral("No request refused since the start"));

    RequestRefusal notBase64;
    notBase64.transport = RequestTransport::wifi;
    notBase64.reason = RequestRefusal::Reason::imageNotBase64;
    notBase64.field = QStringLiteral("image");
    notBase64.printType = QStringLiteral("standard");
    notBase64.userID = QStringLiteral("guest-42");
    // A request that reached the handler with a kind it does not know: the refusal comes from its outcome.
    PrintRequest poster(photo(), QStringLiteral("<b>poster</b>"), 1, std::nullopt, QStringLiteral("5.1"),
        QStringLiteral("ipad-7"));
    // The refusal takes its transport from the request; this is where "over USB" and the reported
    // "usb" come from.
    poster.setReceived(RequestTransport::usb);
    // The controller's handler is called directly, and the refusal is built from the request
    // together with the outcome returned. It may be absent, so it is checked before the thread
    // dereferences it.
    const std::optional<RequestRefusal> unknownKind
        = RequestRefusal::fromHandlerOutcome(poster, controller.handlePrintRequest(poster));
    ASSERT_TRUE(unknownKind);
    // Both are reported from one thread so that their order is fixed: the poster is the last
    // refusal shown, and the base64 one comes first among the events.
    std::thread transport([&] {
        RequestRefusal::report(notBase64);
        RequestRefusal::report(*unknownKind);
    });
    transport.join();
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller.refusedRequestCount() == 2; }));

    const QString text = controller.refusedRequestsLabel()->text();
    EXPECT_EQ(controller.refusedRequestsLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(controller.refusedRequestsLabel()->accessibleDescription(), text);
    // The time after "Last at " differs from run to run, so only the text before and after it is
    // compared.
    EXPECT_TRUE(text.startsWith(QStringLiteral("2 request(s) refused since the start\nLast at ")))
        << text.toStdString();
    EXPECT_TRUE(
        text.endsWith(QStringLiteral(" over USB: The print type \"<b>poster</b>\" is none of standard, "
                                     "strip and strip_landscape. (device ipad-7, app 5.1)")))
        << text.toStdString();

    std::vector<QVariantMap> reported;
    for (const auto &event : *app.events) {
        if (event.name == QStringLiteral("request_refused")) {
            reported.push_back(event.attributes);
        }
    }
    ASSERT_EQ(reported.size(), 2u);
    // The whole map is compared, so fields the refusal does not have must be left out: this one
    // has no device_id or app_version, not empty ones.
    EXPECT_EQ(reported[0],
        (QVariantMap { { QStringLiteral("transport"), QStringLiteral("wifi") },
            { QStringLiteral("reason"), QStringLiteral("image_not_base64") },
            { QStringLiteral("description"), QStringLiteral("The image (\"image\") is not base64 text.") },
            { QStringLiteral("field"), QStringLiteral("image") },
            { QStringLiteral("type"), QStringLiteral("standard") },
            { QStringLiteral("user_id"), QStringLiteral("guest-42") } }));
    EXPECT_EQ(reported[1].value(QStringLiteral("transport")), QStringLiteral("usb"));
    EXPECT_EQ(reported[1].value(QStringLiteral("reason")), QStringLiteral("unknown_print_type"));
    EXPECT_EQ(reported[1].value(QStringLiteral("field")), QStringLiteral("type"));
    EXPECT_EQ(reported[1].value(QStringLiteral("device_id")), QStringLiteral("ipad-7"));
    // No usage event for the refused kind: it never reached printing.
    for (const auto &event : *app.events) {
        EXPECT_NE(event.name, QStringLiteral("image_printed"));
    }
}
