#include "appdelegate.h"
#include "localreporter.h"
#include "printer.h"
#include "qtestsupport.h"
#include "relaycoordinator.h"
#include "requestrefusal.h"
#include "uifakes.h"
#include "usbmuxdsimulator.h"
#include "viewcontroller.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>

// The window at its smallest, in each of the operator's languages, with the longest texts an event produces:
// nothing may be cut off. Runs inside scripts/testenv: the printers' rows and their buttons come from the
// real scheduler, a printer is stopped with a long reason, a device is attached.

namespace {

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

/// The scroll area `widget` is shown in, if any: there, reaching beyond the viewport is scrolling.
const QAbstractScrollArea *scrollAreaOf(const QWidget *widget, const QWidget *window)
{
    for (const QWidget *parent = widget->parentWidget(); parent && parent != window;
         parent = parent->parentWidget()) {
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(parent)) {
            return area;
        }
    }
    return nullptr;
}

/// The visible texts and buttons of `window` that do not fit: a text wider or taller than its label, a button
/// narrower than its text, or a widget reaching beyond the window.
QStringList cutWidgets(QWidget *window)
{
    QStringList cut;
    const auto name = [](const QWidget *widget, const QString &text) {
        return QStringLiteral("%1 \"%2\"")
            .arg(widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                : widget->objectName(),
                text.left(60));
    };
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        // What scrolls as a whole (the window's body) is checked as any other widget; the insides of a
        // list or table are theirs to lay out.
        const QAbstractScrollArea *scrollArea = scrollAreaOf(widget, window);
        if (!widget->isVisibleTo(window) || (scrollArea && !qobject_cast<const QScrollArea *>(scrollArea))) {
            continue;
        }
        QString text;
        QSize needed;
        if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            if (label->text().isEmpty()) {
                continue;
            }
            text = label->text();
            needed = label->wordWrap() ? QSize(0, label->heightForWidth(label->width()))
                                       : label->minimumSizeHint();
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
            text = button->text();
            needed = button->sizeHint();
        } else {
            continue;
        }
        if (needed.width() > widget->width() || needed.height() > widget->height()) {
            cut << QStringLiteral("%1 needs %2×%3, has %4×%5")
                       .arg(name(widget, text))
                       .arg(needed.width())
                       .arg(needed.height())
                       .arg(widget->width())
                       .arg(widget->height());
        }
        const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
        if (!scrollArea && !window->rect().contains(inWindow)) {
            cut << QStringLiteral("%1 reaches beyond the window").arg(name(widget, text));
        }
    }
    return cut;
}

class WindowLayout : public testing::TestWithParam<const char *>
{
};

} // namespace

TEST_P(WindowLayout, AtItsSmallestNothingIsCutOffWithTheLongestTexts)
{
    const QString language = QString::fromLatin1(GetParam());
    const QString tmp = qEnvironmentVariable("FRAMELIGHT_TEST_TMP");
    const QString stripQueue = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_OTHER");
    ASSERT_FALSE(tmp.isEmpty() || stripQueue.isEmpty()) << "runs inside scripts/testenv only";
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral("framelight_") + language, QStringLiteral(FRAMELIGHT_QM_DIR)));
    QApplication::installTranslator(&translator);

    QTemporaryDir folder(QDir(tmp).filePath(QStringLiteral("layoutXXXXXX")));
    ASSERT_TRUE(folder.isValid());
    qputenv("XDG_CONFIG_HOME", QDir(folder.path()).filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", QDir(folder.path()).filePath(QStringLiteral("data")).toUtf8());
    const QString socket = QDir(folder.path()).filePath(QStringLiteral("usbmuxd.sock"));
    qputenv("USBMUXD_SOCKET_ADDRESS", (QStringLiteral("UNIX:") + socket).toUtf8());
    testsupport::UsbmuxdSimulator usbmuxd(socket);
    QString error;
    ASSERT_TRUE(usbmuxd.start(&error)) << error.toStdString();
    usbmuxd.attach(1);
    LocalReporter::shared().start(
        QDir(folder.path()).filePath(QStringLiteral("reports")), LocalReporter::Component::none);

    // The strip printer stopped with a long reason of its own; it prints again after the test.
    const QString reason = QStringLiteral(
        "The printer is out of paper and ribbon; load a new 2x6 media set and close the front cover");
    ASSERT_TRUE(run(QStringLiteral("cupsdisable"), { QStringLiteral("-r"), reason, stripQueue }));
    const auto enableAgain = qScopeGuard([&] { run(QStringLiteral("cupsenable"), { stripQueue }); });

    AppDelegate delegate;
    auto controller = std::make_unique<ViewController>();
    uifakes::ScriptedDialogRunner dialogs;
    controller->setDialogRunner(std::make_unique<uifakes::ScriptedDialogRunner>(dialogs));
    controller->loadViewIfNeeded();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return delegate.coordinator().isReady(); }, std::chrono::seconds(20)));
    RelayCoordinator &coordinator = delegate.coordinator();
    if (const QString shots = qEnvironmentVariable("FRAMELIGHT_SCREENSHOTS"); !shots.isEmpty()) {
        // Nothing set up yet: the first run.
        controller->resize(960, 700);
        controller->show();
        testsupport::runEventLoopFor(std::chrono::milliseconds(1000));
        controller->grab().save(QDir(shots).filePath(QStringLiteral("first-run-%1.png").arg(language)));
    }
    PrintInfo strips = coordinator.printer().printInfo(PrintType::strip);
    strips.setPrinterName(stripQueue);
    coordinator.configurePrinter(PrintType::strip, strips);
    // The longest name a server may have, in wide letters.
    coordinator.rename(QString(RelayCoordinator::kMaxServerNameBytes, QLatin1Char('W')));
    RequestRefusal refusal = RequestRefusal::of(RequestTransport::wifi, RequestRefusal::Reason::memoryShare);
    refusal.clientAddress = QStringLiteral("[fd12:3456:789a:1:a2b3:c4d5:e6f7:1234]:54321");
    refusal.count = 12;
    RequestRefusal::report(refusal);
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller->refusedRequestCount() > 0; }));

    controller->show();
    // At its smallest: the window cannot be made smaller than its minimum.
    controller->resize(1, 1);
    testsupport::runEventLoopFor(std::chrono::milliseconds(1500));
    const QSize smallest = controller->size();
    // FRAMELIGHT_SCREENSHOTS=<folder> keeps pictures of the window in each language, at its smallest and at
    // the size it opens with (the documentation's).
    if (const QString shots = qEnvironmentVariable("FRAMELIGHT_SCREENSHOTS"); !shots.isEmpty()) {
        controller->grab().save(QDir(shots).filePath(QStringLiteral("window-smallest-%1.png").arg(language)));
        controller->resize(960, 700);
        testsupport::runEventLoopFor(std::chrono::milliseconds(500));
        controller->grab().save(QDir(shots).filePath(QStringLiteral("window-%1.png").arg(language)));
        controller->resize(1, 1);
        testsupport::runEventLoopFor(std::chrono::milliseconds(500));
    }
    const QStringList cut = cutWidgets(controller.get());
    EXPECT_TRUE(cut.isEmpty()) << language.toStdString() << " at " << smallest.width() << "×"
                               << smallest.height() << ":\n"
                               << cut.join(QLatin1Char('\n')).toStdString();
    // And that minimum fits the screen of a small laptop, whatever the language and the texts.
    EXPECT_LE(smallest.width(), 1024);
    EXPECT_LE(smallest.height(), 600);
    QApplication::removeTranslator(&translator);
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowLayout, testing::Values("en", "de", "fr", "es"),
    [](const auto &info) { return std::string(info.param); });
