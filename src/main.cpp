#include "appdelegate.h"
#include "terminationsignals.h"
#include "userprefs.h"
#include "viewcontroller.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QThread>
#include <QTranslator>

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char *argv[])
{
#ifdef __GLIBC__
    // Photos pass through many threads as buffers of megabytes. By default glibc gives each thread that
    // allocates its own heap, and raises its mmap threshold whenever such a buffer is freed, after which the
    // buffers come from those heaps and stay with them once freed: a relay that had served a few hundred
    // photos held most of a gigabyte at rest. A heap per core, freed space above 16 MiB given back, and only
    // buffers from 32 MiB up (a whole decoded camera photo, a huge upload) mapped on their own keep the memory
    // bounded while the buffers in between are reused rather than faulted in anew for every photo.
    mallopt(M_ARENA_MAX, std::max(2, QThread::idealThreadCount()));
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
#endif
#ifdef Q_OS_LINUX
    // Without a display the relay still serves, with its window drawn offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#endif
    // The names also place the preferences and the reporter's folder.
    QApplication::setOrganizationName(QString::fromLatin1(UserPrefs::kOrganization));
    QApplication::setApplicationName(QString::fromLatin1(UserPrefs::kApplication));
    QApplication app(argc, argv);
    // Set the fonts up once, here: the print threads render their first pages side by side, and fontconfig's
    // first initialisation is not safe to race.
    QFontDatabase::families();

    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTranslator);
    }
    // The English texts are the sources; English also stands in for a locale without a translation of its
    // own, so that plurals read right.
    QTranslator translator;
    if (translator.load(
            QLocale(), QStringLiteral("framelight"), QStringLiteral("_"), QStringLiteral(":/i18n"))
        || translator.load(QStringLiteral("framelight_en"), QStringLiteral(":/i18n"))) {
        QApplication::installTranslator(&translator);
    }

    TerminationSignals terminationSignals;
    AppDelegate delegate;
    {
        ViewController viewController;
        viewController.loadViewIfNeeded();
        viewController.show();
        // Launching has finished once the loop runs with the window shown.
        QMetaObject::invokeMethod(
            &delegate, &AppDelegate::applicationDidFinishLaunching, Qt::QueuedConnection);
        QApplication::exec();
    }
    // The steps the window's tasks queued on its way out end now, before the servers go.
    QCoreApplication::sendPostedEvents();
    return 0;
}
