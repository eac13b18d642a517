#pragma once

#include "appdelegate.h"
#include "composedprintserver.h"
#include "discoveryservice.h"
#include "printer.h"
#include "qtestsupport.h"
#include "uifakes.h"
#include "viewcontroller.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

namespace uifakes {

/// The application as the relay assembles it, with fakes handed in where the relay chooses its parts: two
/// transports named like the real ones inside a real ComposedPrintServer, a fake DNS-SD publisher, a fake
/// print back end, a fake analytics service, and preferences in a store of their own. Dialogs are answered by
/// script.
struct AppFixture
{
    QTemporaryDir settingsDir;
    QString storeName = QStringLiteral("ViewControllerTest-") + QUuid::createUuid().toString(QUuid::Id128);
    Journal journal;
    FakePrintServer *http = nullptr;
    FakePrintServer *usb = nullptr;
    ComposedPrintServer *printServer = nullptr;
    std::shared_ptr<testfakes::FakePrintBackend> backend = makeFakePrintBackend();
    std::shared_ptr<std::deque<int>> publicationFailures;
    std::shared_ptr<std::vector<FakeAnalyticsService::Event>> events;
    std::shared_ptr<std::vector<Error>> errors;
    ScriptedDialogRunner dialogs;
    int terminations = 0;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<ViewController> controller;

    explicit AppFixture(bool withReporting = true)
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        auto first = std::make_unique<FakePrintServer>(QStringLiteral("Wireless Printer"), &journal);
        auto second = std::make_unique<FakePrintServer>(QStringLiteral("USB Print Server"), &journal);
        http = first.get();
        usb = second.get();
        auto prefs = std::make_unique<UserPrefs>(backend, QStringLiteral("FramelightTest"), storeName);
        std::vector<std::unique_ptr<PrintServer>> members;
        members.push_back(std::move(first));
        members.push_back(std::move(second));
        auto composed = std::make_unique<ComposedPrintServer>(std::move(members), prefs->serverName());
        printServer = composed.get();
        std::unique_ptr<ReportingService> reporting;
        if (withReporting) {
            auto analytics = std::make_unique<FakeAnalyticsService>();
            events = analytics->events;
            errors = analytics->errors;
            reporting = std::make_unique<ReportingService>(std::move(analytics));
        }
        auto publisher = std::make_unique<FakeNetServicePublisher>(&journal);
        publicationFailures = publisher->failureCodes;
        delegate = std::make_unique<AppDelegate>(std::make_unique<AppDependencies>(std::move(prefs),
            std::move(composed), std::move(reporting), nullptr, backend, std::move(publisher)));
    }

    ~AppFixture()
    {
        controller.reset();
        // Lets the continuations that a withdrawn publication queued run, so their tasks end.
        testsupport::runEventLoopFor(std::chrono::milliseconds(20));
        delegate.reset();
    }

    UserPrefs &prefs() const { return delegate->dependencies().prefs(); }

    /// Makes the main window's controller and loads its view, as the relay does at launch.
    ViewController &launch()
    {
        for (int code : failPublications) {
            publicationFailures->push_back(code);
        }
        controller = std::make_unique<ViewController>();
        auto runner = std::make_unique<ScriptedDialogRunner>(dialogs);
        controller->setDialogRunner(std::move(runner));
        controller->setTerminateAction([this] { ++terminations; });
        controller->loadViewIfNeeded();
        // The page setups are read off the main thread; the window shows them once they are there.
        EXPECT_TRUE(testsupport::waitUntil([this] { return delegate->coordinator().hasPrintSetups(); }));
        return *controller;
    }

    /// Publication failures to script before launch (each entry fails one publication with that code).
    std::deque<int> failPublications;
};

/// An answer that records the message box's text and clicks the button with `buttonText`.
inline ScriptedDialogRunner::Answer clickButton(const QString &buttonText, QStringList *texts = nullptr,
    qint64 *clickedAtMs = nullptr, Journal *journal = nullptr)
{
    return [=](QDialog &dialog) {
        auto *box = qobject_cast<QMessageBox *>(&dialog);
        EXPECT_NE(box, nullptr) << dialog.objectName().toStdString();
        if (box == nullptr) {
            return int(QDialog::Rejected);
        }
        if (texts != nullptr) {
            texts->push_back(box->text());
        }
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == buttonText) {
                if (clickedAtMs != nullptr && journal != nullptr) {
                    *clickedAtMs = journal->clock.elapsed();
                }
                button->click();
                return box->result();
            }
        }
        ADD_FAILURE() << "no button " << buttonText.toStdString();
        return int(QDialog::Rejected);
    };
}

} // namespace uifakes
