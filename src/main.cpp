#include "appdelegate.h"
#include "applog.h"
#include "commandline.h"
#include "desktopactivation.h"
#include "headlessrelay.h"
#include "relaycoordinator.h"
#include "sanitizeroptions.h"
#include "singleinstance.h"
#include "terminationsignals.h"
#include "userprefs.h"
#include "viewcontroller.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QThread>
#include <QTranslator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <sys/resource.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

FRAMELIGHT_ASAN_DEFAULT_OPTIONS

namespace {

constexpr const char *kProgram = "framelight-relay";
// How long an orderly end waits for the requests under way, the answers to what is left then included; the
// unit gives the relay a little longer.
constexpr std::chrono::seconds kShutdownGrace { 27 };
// How long tearing the relay down may take after an orderly end that had to cut requests short. Every request
// has been answered by then; what is left to end (threads of the printer monitor, the job tracker, prints
// given up) may be waiting for a scheduler that hangs, and the relay must still end within its 30 s.
constexpr std::chrono::seconds kTeardownLimit { 2 };
// The exit status of an orderly end that had to answer requests as failed because they had not ended in time.
constexpr int kCutShortStatus = 4;

CommandLine::Parsed commandLineOf(const QStringList &arguments)
{
    // The program's own name in the help and version texts, not the display name that places the settings.
    const QString applicationName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QString::fromLatin1(kProgram));
    CommandLine::Parsed parsed = CommandLine::parse(arguments);
    QCoreApplication::setApplicationName(applicationName);
    return parsed;
}

// Every connection to the HTTP endpoint is a descriptor: the soft limit (often 1,024) would let a flood of
// idle connections take them all, leaving none for the scheduler, the files and the event loop's own pipes.
// The hard limit is what the system allows this process; the endpoint sizes its connection limit from it.
void raiseOpenFileLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            std::perror("framelight-relay: raising the open-file limit");
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef __GLIBC__
    // Photos pass through many threads as buffers of megabytes. By default glibc gives each thread that
    // allocates its own heap, and raises its mmap threshold whenever such a buffer is freed, after which the
    // buffers come from those heaps and stay with them once freed: a relay that had served a few hundred
    // photos held most of a gigabyte at rest. A heap per core, freed space above 16 MiB given back, uploads
    // and compressed photos (a few MiB) reused from the heaps, and the decoded photos and drawn pages (from
    // 8 MiB) mapped on their own and given back when freed; the coordinator trims the heaps once it is idle.
    mallopt(M_ARENA_MAX, std::max(2, QThread::idealThreadCount()));
    mallopt(M_MMAP_THRESHOLD, 8 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
#endif
    raiseOpenFileLimit();
    // The names also place the preferences and the reporter's folder.
    QCoreApplication::setOrganizationName(QString::fromLatin1(UserPrefs::kOrganization));
    QCoreApplication::setApplicationName(QString::fromLatin1(UserPrefs::kApplication));
    QCoreApplication::setApplicationVersion(QStringLiteral(FRAMELIGHT_VERSION));

    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    // Read before the application object exists: --help and --version answer without a display.
    const CommandLine::Parsed commandLine = commandLineOf(arguments);
    if (commandLine.action == CommandLine::Action::show) {
        std::fputs(qPrintable(commandLine.text), stdout);
        return 0;
    }
    if (commandLine.action == CommandLine::Action::usageError) {
        std::fprintf(stderr, "%s: %s\n", kProgram, qPrintable(commandLine.text));
        return CommandLine::kUsageErrorStatus;
    }

    bool headless = commandLine.headless;
    if (!headless && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        headless = true;
        std::fprintf(
            stderr, "%s: no display (DISPLAY and WAYLAND_DISPLAY are not set): running headless\n", kProgram);
    }
    // Without a window the relay still draws its pages, which needs a platform with fonts but no display.
    if (headless && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.framelight.PrintRelay"));
    // Set the fonts up once, here: the print threads render their first pages side by side, and fontconfig's
    // first initialisation is not safe to race.
    QFontDatabase::families();

    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTranslator);
    }
    // The English texts are the sources; English also stands in for a locale without a translation of its
    // own, so that plurals read right. Installed translations come before the built-in ones.
    QTranslator translator;
    const QString installed
        = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/framelight-relay/translations");
    if (translator.load(QLocale(), QStringLiteral("framelight"), QStringLiteral("_"), installed)
        || translator.load(
            QLocale(), QStringLiteral("framelight"), QStringLiteral("_"), QStringLiteral(":/i18n"))
        || translator.load(QStringLiteral("framelight_en"), QStringLiteral(":/i18n"))) {
        QApplication::installTranslator(&translator);
    }

    // Checked before anything of the relay is built, its command line stored, or a port or USB channel
    // opened: a second relay would serve every USB device beside the first and print from both.
    SingleInstance singleInstance;
    switch (singleInstance.acquire()) {
    case SingleInstance::Outcome::acquired:
        break;
    case SingleInstance::Outcome::alreadyRunning: {
        const QString text = SingleInstance::alreadyRunningText(singleInstance.holderPid());
        std::fprintf(stderr, "%s: %s\n", kProgram, qPrintable(text));
        // On a desktop the window that runs is brought forward; where there is none to bring (no session
        // bus, or a relay without a window) an alert says it.
        if (!headless && !DesktopActivation::activateRunningRelay()) {
            QMessageBox alert(QMessageBox::Warning, QGuiApplication::applicationDisplayName(), text);
            alert.setInformativeText(SingleInstance::alreadyRunningAdvice());
            alert.exec();
        }
        return SingleInstance::kAlreadyRunningStatus;
    }
    case SingleInstance::Outcome::unavailable:
        std::fprintf(stderr,
            "%s: cannot create the lock file \"%s\" that keeps a second relay from starting; "
            "starting anyway\n",
            kProgram, qPrintable(singleInstance.lockPath()));
        break;
    }

    TerminationSignals terminationSignals;
    AppDelegate delegate;
    RelayCoordinator &coordinator = delegate.coordinator();
    if (std::optional<QString> error
        = CommandLine::apply(commandLine, coordinator, &QPrinterInfo::availablePrinterNames)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, qPrintable(*error));
        return CommandLine::kUsageErrorStatus;
    }
    // An orderly end on SIGTERM and SIGINT: the service is withdrawn and the requests under way are answered;
    // a second signal ends the relay at once.
    QObject::connect(&terminationSignals, &TerminationSignals::terminationRequested, &coordinator,
        [&coordinator](int, int count) {
            if (count > 1) {
                QCoreApplication::exit(0);
                return;
            }
            qCInfo(lcApp) << "Stopping";
            coordinator.shutDown(kShutdownGrace,
                [](int cutShort) { QCoreApplication::exit(cutShort > 0 ? kCutShortStatus : 0); });
        });

    int status = 0;
    if (headless) {
        HeadlessRelay relay(coordinator);
        relay.start();
        QMetaObject::invokeMethod(
            &delegate, &AppDelegate::applicationDidFinishLaunching, Qt::QueuedConnection);
        status = QApplication::exec();
    } else {
        ViewController viewController(coordinator);
        viewController.loadViewIfNeeded();
        viewController.show();
        DesktopActivation activation;
        QObject::connect(
            &activation, &DesktopActivation::activationRequested, &viewController, [&viewController] {
                qCInfo(lcApp) << "Another launch of the relay: bringing its window to the front";
                viewController.setWindowState(viewController.windowState() & ~Qt::WindowMinimized);
                viewController.show();
                viewController.raise();
                viewController.activateWindow();
            });
        activation.registerOnSessionBus();
        // Launching has finished once the loop runs with the window shown.
        QMetaObject::invokeMethod(
            &delegate, &AppDelegate::applicationDidFinishLaunching, Qt::QueuedConnection);
        status = QApplication::exec();
    }
    // The steps the window's tasks queued on its way out end now, before the servers go.
    QCoreApplication::sendPostedEvents();
    if (status == kCutShortStatus) {
        std::thread([status] {
            std::this_thread::sleep_for(kTeardownLimit);
            std::fprintf(
                stderr, "%s: ending without waiting any longer for what is still running\n", kProgram);
            std::_Exit(status);
        }).detach();
    }
    return status;
}
