#pragma once

#include "appdependencies.h"
#include "relaycoordinator.h"

#include <QObject>

#include <memory>

/// The application's delegate: made in main before the main window, it builds the dependency container and
/// the coordinator of the running relay and keeps both, unchanged, for the life of the process, and starts
/// the reporter once launching has finished.
/// It registers itself with the application object, where the main window's controller finds it.
/// Main thread.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    /// Builds the relay's own container. Needs the application object.
    explicit AppDelegate(QObject *parent = nullptr);
    /// Keeps the given container (tests).
    explicit AppDelegate(std::unique_ptr<AppDependencies> dependencies, QObject *parent = nullptr);
    ~AppDelegate() override;

    AppDependencies &dependencies() const { return *m_dependencies; }
    /// The running relay, which the main window (or the headless log) watches.
    RelayCoordinator &coordinator() const { return *m_coordinator; }

    /// The delegate registered with the application object. A missing delegate, or an object of another
    /// class in its place, is a programming error that stops the process.
    static AppDelegate &fromApplication();

    /// Always true: closing the main window quits the application.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }

public Q_SLOTS:
    /// Launching has finished: starts the reporter when the container holds a reporting service.
    void applicationDidFinishLaunching();

private:
    void registerWithApplication();

    std::unique_ptr<AppDependencies> m_dependencies;
    std::unique_ptr<RelayCoordinator> m_coordinator;
};
