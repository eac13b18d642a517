/*
 * Keeps the delegate reachable through a dynamic property of the application object: construction
 * builds the coordinator from the container and then sets the property, fromApplication reads it
 * back, and destruction removes it. The application object must exist first. A missing container
 * or application object ends in qFatal.
 */
#include "appdelegate.h"

#include "startreporter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

namespace {

constexpr const char *kDelegateProperty = "framelightAppDelegate";

} // namespace

AppDelegate::AppDelegate(QObject *parent)
    : AppDelegate(std::make_unique<AppDependencies>(), parent)
{ }

AppDelegate::AppDelegate(std::unique_ptr<AppDependencies> dependencies, QObject *parent)
    : QObject(parent)
    , m_dependencies(std::move(dependencies))
{
    if (!m_dependencies) {
        qFatal("AppDelegate needs its dependency container");
    }
    m_coordinator = std::make_unique<RelayCoordinator>(*m_dependencies);
    registerWithApplication();
}

AppDelegate::~AppDelegate()
{
    QCoreApplication *app = QCoreApplication::instance();
    // A later delegate overwrites the property, so an earlier one removes it only while it still
    // points to itself.
    if (app != nullptr && app->property(kDelegateProperty).value<QObject *>() == this) {
        app->setProperty(kDelegateProperty, QVariant());
    }
}

void AppDelegate::registerWithApplication()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app == nullptr) {
        qFatal("AppDelegate needs the application object");
    }
    app->setProperty(kDelegateProperty, QVariant::fromValue<QObject *>(this));
    // A plain QCoreApplication fails this cast and has no window setting to change.
    if (auto *guiApp = qobject_cast<QGuiApplication *>(app)) {
        guiApp->setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
    }
}

AppDelegate &AppDelegate::fromApplication()
{
    QCoreApplication *app = QCoreApplication::instance();
    // An unset property reads as null and an object of another class fails the cast, so both reach
    // the check below.
    auto *delegate = app != nullptr
        ? qobject_cast<AppDelegate *>(app->property(kDelegateProperty).value<QObject *>())
        : nullptr;
    if (delegate == nullptr) {
        qFatal("The application has no AppDelegate");
    }
    return *delegate;
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_dependencies->reportingService() != nullptr) {
        startReporter();
    }
}
