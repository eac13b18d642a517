#include "viewcontroller.h"

#include "appdelegate.h"
#include "applog.h"
#include "discoveryservice.h"
#include "discoveryserviceerror.h"
#include "historymodel.h"
#include "historystore.h"
#include "latestprint.h"
#include "pagesetup.h"
#include "photoprinters.h"
#include "printer.h"
#include "printermonitor.h"
#include "printerwatch.h"
#include "printsettingsviewcontroller.h"
#include "queuedriver.h"
#include "recentprintsview.h"
#include "relaycoordinator.h"
#include "ui_viewcontroller.h"
#include "usbprintserver.h"
#include "userprefs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace {

constexpr auto kRetryDelay = 1s;
/// How long a confirmed close waits for the prints under way, as an end by SIGTERM does.
constexpr std::chrono::milliseconds kShutdownGrace = 30s;

/// Where the package installs the operator's guide, the README and the licence, beside the program.
QString defaultDocumentationFolder()
{
    return QDir::cleanPath(
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/doc/framelight-relay"));
}
constexpr auto kAddressRefreshInterval = 5s;
// The longest side of the preview kept of the last photo, so a 12-megapixel image is not held for display.
constexpr int kPreviewSize = 900;

/// The paper as the queue's driver names the one it prints on, when the queue was asked lately (before each
/// print, and when a setup is chosen); else the setup's own paper.
QString paperName(const PrintInfo &info)
{
    if (info.jobDisposition() == PrintInfo::JobDisposition::spool && !info.printerName().isEmpty()) {
        const auto driver = QueueDriver::recentlyRead(info.printerName().toUtf8());
        if (const auto media = driver && !driver->raw ? driver->mediaFor(info) : std::nullopt) {
            return media->text;
        }
    }
    return info.paper().name();
}

QString pageSummary(const PrintInfo &info)
{
    QStringList parts;
    parts << paperName(info);
    // In the unit and numbers of the operator's locale, as the print dialog's margin fields show them.
    const QLocale locale;
    const auto margin
        = [&locale](double points) { return PrintSettingsViewController::marginText(points, locale); };
    //: Summary of a print setup in the main window: the four margins (top, bottom, left, right) and, %5, the
    //: symbol of their unit (mm or in)
    parts << QCoreApplication::translate("ViewController", "margins %1/%2/%3/%4 %5")
                 .arg(margin(info.topMargin()), margin(info.bottomMargin()), margin(info.leftMargin()),
                     margin(info.rightMargin()),
                     PrintSettingsViewController::marginUnit(locale)
                             == PrintSettingsViewController::MarginUnit::inches
                         //: Symbol of inches after the margins in the main window
                         ? QCoreApplication::translate("ViewController", "in")
                         //: Symbol of millimetres after the margins in the main window
                         : QCoreApplication::translate("ViewController", "mm"));
    if (info.transposeOrientation()) {
        //: Summary of a print setup in the main window: the orientation swap is on
        parts << QCoreApplication::translate("ViewController", "orientation swapped");
    }
    return parts.join(QStringLiteral(" · "));
}

QString kindName(PrintType type)
{
    switch (type) {
    case PrintType::standard:
        //: Kind of the last print in the main window
        return QCoreApplication::translate("ViewController", "Standard print");
    case PrintType::strip:
        //: Kind of the last print in the main window
        return QCoreApplication::translate("ViewController", "Photo strip");
    case PrintType::landscapeStrip:
        //: Kind of the last print in the main window
        return QCoreApplication::translate("ViewController", "Landscape strip");
    }
    return {};
}

} // namespace

ViewController::ViewController(QWidget *parent)
    : ViewController(AppDelegate::fromApplication().coordinator(), parent)
{ }

ViewController::ViewController(RelayCoordinator &coordinator, QWidget *parent)
    : QWidget(parent)
    , m_coordinator(coordinator)
    , m_dialogRunner(std::make_unique<ModalDialogRunner>())
    // Queued: an alert at launch may be answered before the event loop runs. exit, not quit, which asks the
    // windows to close first, so that another open alert cannot hold the application.
    , m_terminate([] {
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    })
{
    connect(&m_coordinator, &RelayCoordinator::serviceReady, this, [this] {
        //: Status line of the main window when the print service runs and is published
        showServiceStatus(tr("Ready: capture apps can send photos."), false);
    });
    connect(&m_coordinator, &RelayCoordinator::startFailed, this, [this](const Error &error) {
        showServiceStatus(error.localizedDescription(), true);
        presentStartError(error, [weak = QPointer(this)] {
            if (weak) {
                weak->m_coordinator.retryStart();
            }
        });
    });
    connect(&m_coordinator, &RelayCoordinator::configurationChanged, this, &ViewController::updateLabels);
    connect(&m_coordinator, &RelayCoordinator::printFinished, this, &ViewController::showPrintedImage);
    connect(&m_coordinator, &RelayCoordinator::connectedDeviceCountChanged, this,
        &ViewController::showDeviceCount);
    connect(&m_coordinator, &RelayCoordinator::requestRefused, this, &ViewController::showRefusedRequest);
    m_documentationFolder = defaultDocumentationFolder();
}

ViewController::~ViewController() = default;

Printer &ViewController::printer() const
{
    return m_coordinator.printer();
}

DiscoveryService &ViewController::discoveryService() const
{
    return m_coordinator.discoveryService();
}

AppDependencies &ViewController::dependencies() const
{
    return m_coordinator.dependencies();
}

void ViewController::setDialogRunner(std::unique_ptr<DialogRunner> runner)
{
    m_dialogRunner = std::move(runner);
}

void ViewController::setTerminateAction(std::function<void()> terminate)
{
    m_terminate = std::move(terminate);
}

void ViewController::loadViewIfNeeded()
{
    if (m_ui) {
        return;
    }
    m_ui = std::make_unique<Ui::ViewController>();
    m_ui->setupUi(this);
    if (m_ui->nameLabel == nullptr || m_ui->standardPrinterNameLabel == nullptr
        || m_ui->stripPrinterNameLabel == nullptr) {
        qFatal("ViewController: a label of the main window is not connected");
    }
    connect(m_ui->changeServerNameButton, &QPushButton::clicked, this, &ViewController::changeServerName);
    connect(m_ui->configureStandardPrinterButton, &QPushButton::clicked, this,
        &ViewController::configureStandardPrinter);
    connect(m_ui->configureStripPrinterButton, &QPushButton::clicked, this,
        &ViewController::configureStripPrinter);
    viewDidLoad();
}

void ViewController::showEvent(QShowEvent *event)
{
    loadViewIfNeeded();
    QWidget::showEvent(event);
}

void ViewController::closeEvent(QCloseEvent *event)
{
    if (m_stopping) {
        event->ignore();
        return;
    }
    const int prints = m_coordinator.requestsInFlight();
    const USBPrintServer *usb = dependencies().usbPrintServer();
    const int devices = usb ? usb->connectedDeviceCount() : 0;
    if (prints > 0 || devices > 0) {
        QMessageBox ask(this);
        ask.setObjectName(QStringLiteral("stopServerAlert"));
        ask.setIcon(QMessageBox::Warning);
        ask.setWindowTitle(QGuiApplication::applicationDisplayName());
        //: Question before the window closes while the print server is in use
        ask.setText(tr("Stop the print server?"));
        QStringList details;
        if (prints > 0) {
            //: Why closing the window matters: prints still being received or printed
            details << tr("%n print(s) are under way; they are finished first.", nullptr, prints);
        }
        if (devices > 0) {
            //: Why closing the window matters: iPads connected over USB
            details << tr("%n device(s) connected over USB will lose the print server.", nullptr, devices);
        }
        //: After the counts: what closing does to apps on the network
        details << tr("Apps on the network cannot print until it runs again.");
        ask.setInformativeText(details.join(QLatin1Char(' ')));
        //: Button of the question before closing: stops the print server and closes the window
        QPushButton *stop = ask.addButton(tr("&Stop the Server"), QMessageBox::DestructiveRole);
        QPushButton *keep = ask.addButton(QMessageBox::Cancel);
        ask.setDefaultButton(keep);
        ask.setEscapeButton(keep);
        m_dialogRunner->run(ask);
        if (ask.clickedButton() != stop) {
            event->ignore();
            return;
        }
    }
    // An orderly end, as on SIGTERM: the network service is withdrawn and the prints under way are answered
    // before the relay quits.
    m_stopping = true;
    event->ignore();
    hide();
    m_coordinator.shutDown(kShutdownGrace, [weak = QPointer(this)](int) {
        if (weak && weak->m_terminate) {
            weak->m_terminate();
        }
    });
}

void ViewController::showAbout()
{
    //: The About box: %1 the version, %2 the folder of the operator's guide, the README and the licence
    QMessageBox about(QMessageBox::Information, tr("About %1").arg(QGuiApplication::applicationDisplayName()),
        QGuiApplication::applicationDisplayName(), QMessageBox::Close, this);
    about.setObjectName(QStringLiteral("aboutBox"));
    about.setInformativeText(
        tr("Version %1\n\nPrints the photos that photo-booth capture apps send over Wi-Fi and USB.\n\n"
           "Licence: no licence has been chosen yet; all rights are reserved (see the copyright file).\n"
           "The operator's guide, the licence and the README: %2")
            .arg(QCoreApplication::applicationVersion(), m_documentationFolder));
    m_dialogRunner->run(about);
}

void ViewController::showHelp()
{
    const QString guide = QDir(m_documentationFolder).filePath(QString::fromLatin1(kOperatorGuide));
    if (QFileInfo::exists(guide)) {
        //: What Help opens, in the alert shown when no program opens it
        openInViewer(guide, tr("The operator's guide"));
        return;
    }
    // A relay run from its build folder, or a package without its documentation.
    QMessageBox missing(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
        //: Alert of Help when the operator's guide is not on this computer
        tr("The operator's guide is not installed."), QMessageBox::Close, this);
    missing.setObjectName(QStringLiteral("helpMissingAlert"));
    //: Where Help looked for the operator's guide; %1 the file. man framelight-relay has the same guide.
    missing.setInformativeText(tr("It was looked for at %1. The manual page, \"man framelight-relay\", "
                                  "has the same guide.")
                                   .arg(guide));
    missing.setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_dialogRunner->run(missing);
}

bool ViewController::openInViewer(const QString &path, const QString &what)
{
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        return true;
    }
    QMessageBox alert(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
        //: Alert when no program on the computer opens a file; %1 what it is ("The operator's guide")
        tr("%1 could not be opened.").arg(what), QMessageBox::Close, this);
    alert.setObjectName(QStringLiteral("noViewerAlert"));
    //: Under the alert when no program opens a file: %1 the file's full path
    alert.setInformativeText(tr("No program on this computer opens this kind of file. Open it with another "
                                "program or copy it to another computer; it is here:\n%1")
                                 .arg(QDir::toNativeSeparators(path)));
    // The path can be copied from the alert.
    alert.setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_dialogRunner->run(alert);
    return false;
}

void ViewController::updateFirstRun()
{
    if (!m_ui) {
        return;
    }
    const UserPrefs &prefs = dependencies().prefs();
    const bool standardUnset = !prefs.storedPrintInfo(PrintType::standard);
    const bool stripUnset = !prefs.storedPrintInfo(PrintType::strip);
    if (!standardUnset && !stripUnset) {
        if (m_firstRun) {
            m_firstRun->deleteLater();
            m_firstRun = nullptr;
            m_firstRunText = m_firstRunFound = m_firstRunStandardLabel = m_firstRunStripLabel = nullptr;
            m_firstRunStandard = m_firstRunStrip = nullptr;
            m_firstRunUse = m_firstRunLookAgain = nullptr;
            m_firstRunChoices.clear();
        }
        return;
    }
    if (!m_firstRun) {
        // A line in the window, not a dialog: the relay prints meanwhile, on the computer's default printer.
        m_firstRun = new QFrame(this);
        m_firstRun->setObjectName(QStringLiteral("firstRunBanner"));
        m_firstRun->setFrameShape(QFrame::StyledPanel);
        auto *layout = new QVBoxLayout(m_firstRun);
        m_firstRunText = new QLabel(m_firstRun);
        m_firstRunText->setObjectName(QStringLiteral("firstRunText"));
        m_firstRunText->setWordWrap(true);
        m_firstRunText->setProperty("role", QStringLiteral("heading"));
        m_firstRunFound = new QLabel(m_firstRun);
        m_firstRunFound->setObjectName(QStringLiteral("firstRunFound"));
        m_firstRunFound->setWordWrap(true);
        auto *choices = new QFormLayout;
        m_firstRunStandard = new QComboBox(m_firstRun);
        m_firstRunStandard->setObjectName(QStringLiteral("firstRunStandardChoice"));
        //: First-run line: label of the printer and paper chosen for standard prints; D is its access key
        m_firstRunStandardLabel = new QLabel(tr("Standar&d prints:"), m_firstRun);
        m_firstRunStandardLabel->setBuddy(m_firstRunStandard);
        //: Accessible name of the first-run choice of printer and paper for standard prints
        m_firstRunStandard->setAccessibleName(tr("Photo printer and paper for standard prints"));
        m_firstRunStrip = new QComboBox(m_firstRun);
        m_firstRunStrip->setObjectName(QStringLiteral("firstRunStripChoice"));
        // No access key: every letter of it has one elsewhere in the window; Tab reaches the choice.
        //: First-run line: label of the printer and paper chosen for strips
        m_firstRunStripLabel = new QLabel(tr("Strips:"), m_firstRun);
        m_firstRunStripLabel->setBuddy(m_firstRunStrip);
        //: Accessible name of the first-run choice of printer and paper for strips
        m_firstRunStrip->setAccessibleName(tr("Photo printer and paper for strips"));
        choices->addRow(m_firstRunStandardLabel, m_firstRunStandard);
        choices->addRow(m_firstRunStripLabel, m_firstRunStrip);
        //: First-run line: the printers and papers chosen become those of standard prints and strips; U is
        //: its access key
        m_firstRunUse = new QPushButton(tr("&Use These Printers"), m_firstRun);
        m_firstRunUse->setObjectName(QStringLiteral("firstRunUseButton"));
        //: First-run line: asks the computer for its photo printers again (after one is plugged in); K is its
        //: access key
        m_firstRunLookAgain = new QPushButton(tr("Loo&k Again"), m_firstRun);
        m_firstRunLookAgain->setObjectName(QStringLiteral("firstRunLookAgainButton"));
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(m_firstRunLookAgain);
        buttons->addWidget(m_firstRunUse);
        layout->addWidget(m_firstRunText);
        layout->addWidget(m_firstRunFound);
        layout->addLayout(choices);
        layout->addLayout(buttons);
        connect(m_firstRunUse, &QPushButton::clicked, this, &ViewController::useFirstRunPrinters);
        connect(m_firstRunLookAgain, &QPushButton::clicked, this, &ViewController::listPhotoPrinters);
        m_ui->settingsColumn->insertWidget(m_ui->settingsColumn->indexOf(m_ui->printersGroup), m_firstRun);
        showPhotoPrinters({});
        listPhotoPrinters();
    }
    m_firstRunText->setText(standardUnset && stripUnset
            //: First-run line above the printers, while neither kind of print has a printer chosen
            ? tr("No printer has been chosen for standard prints or strips yet: they go to this computer's "
                 "default printer.")
            : standardUnset
                //: First-run line above the printers, while standard prints have no printer chosen
                ? tr("No printer has been chosen for standard prints yet: they go to this computer's default "
                     "printer.")
                //: First-run line above the printers, while strips have no printer chosen
                : tr("No printer has been chosen for strips yet: they go to this computer's default "
                     "printer."));
    m_firstRunText->setAccessibleName(m_firstRunText->text());
    // A kind the operator has set up meanwhile (Configure…) is not offered again.
    m_firstRunStandardLabel->setVisible(standardUnset);
    m_firstRunStandard->setVisible(standardUnset);
    m_firstRunStripLabel->setVisible(stripUnset);
    m_firstRunStrip->setVisible(stripUnset);
}

void ViewController::listPhotoPrinters()
{
    if (m_listingPhotoPrinters) {
        return;
    }
    m_listingPhotoPrinters = true;
    if (m_firstRun) {
        //: First-run line while the computer is asked for its photo printers
        m_firstRunFound->setText(tr("Looking for photo printers…"));
        m_firstRunLookAgain->setEnabled(false);
    }
    m_photoPrinterListing.start([this](const QList<PhotoPrinter> &printers) {
        m_listingPhotoPrinters = false;
        showPhotoPrinters(printers);
    });
}

void ViewController::showPhotoPrinters(const QList<PhotoPrinter> &printers)
{
    if (!m_firstRun) {
        return;
    }
    m_firstRunChoices.clear();
    m_firstRunStandard->clear();
    m_firstRunStrip->clear();
    int standardChoice = -1;
    int stripChoice = -1;
    int firstStripPaper = -1;
    for (const PhotoPrinter &printer : printers) {
        if (!printer.isPhotoPrinter()) {
            continue;
        }
        // The driver's "Dai Nippon Printing DS620 - CUPS+Gutenprint v5.3.4" without the driver's version.
        const QString model = printer.makeAndModel.section(QStringLiteral(" - "), 0, 0).trimmed();
        const std::optional<PhotoPrinter::Paper> forStandard = printer.paperFor(false);
        const std::optional<PhotoPrinter::Paper> forStrips = printer.paperFor(true);
        for (const PhotoPrinter::Paper &paper : printer.papers) {
            // A photo printer's other papers (an ID card) are for Configure….
            if (!paper.photo) {
                continue;
            }
            const int index = int(m_firstRunChoices.size());
            m_firstRunChoices.append({ printer.queue, paper.text, paper.name, paper.size });
            QString text = QStringLiteral("%1 · %2").arg(printer.queue, paper.text);
            if (!model.isEmpty() && model != printer.queue) {
                text += QStringLiteral(" (%1)").arg(model);
            }
            m_firstRunStandard->addItem(text, index);
            m_firstRunStrip->addItem(text, index);
            if (standardChoice < 0 && forStandard && forStandard->name == paper.name) {
                standardChoice = index;
            }
            if (stripChoice < 0 && forStrips && forStrips->name == paper.name) {
                stripChoice = index;
            }
            if (firstStripPaper < 0 && paper.strip) {
                firstStripPaper = index;
            }
        }
    }
    // Strips on the paper cut for them where any photo printer has it, else where standard prints go.
    if (firstStripPaper >= 0) {
        stripChoice = firstStripPaper;
    }
    m_firstRunStandard->setCurrentIndex(standardChoice >= 0 ? standardChoice : 0);
    m_firstRunStrip->setCurrentIndex(stripChoice >= 0 ? stripChoice : 0);
    const bool found = !m_firstRunChoices.isEmpty();
    m_firstRunStandard->setEnabled(found);
    m_firstRunStrip->setEnabled(found);
    m_firstRunUse->setEnabled(found);
    m_firstRunLookAgain->setEnabled(!m_listingPhotoPrinters);
    if (m_listingPhotoPrinters) {
        return;
    }
    m_firstRunFound->setText(found
            //: First-run line when photo printers were found; Configure… is the button beside each printer
            ? tr("Choose a photo printer and its paper for each kind of print, or any printer with "
                 "Configure….")
            //: First-run line when the computer knows no photo printer
            : tr("No photo printer was found. Connect one, add it in the computer's printer settings and "
                 "look again, or choose any printer with Configure…."));
}

void ViewController::useFirstRunPrinters()
{
    if (!m_firstRun) {
        return;
    }
    const UserPrefs &prefs = dependencies().prefs();
    // Read before any is applied: each setup applied updates this line.
    std::vector<std::pair<PrintType, FirstRunChoice>> chosen;
    for (const auto &[type, choice] : { std::pair { PrintType::standard, m_firstRunStandard },
             std::pair { PrintType::strip, m_firstRunStrip } }) {
        bool valid = false;
        const int index = choice->currentData().toInt(&valid);
        if (valid && index >= 0 && index < m_firstRunChoices.size() && !prefs.storedPrintInfo(type)) {
            chosen.emplace_back(type, m_firstRunChoices.at(index));
        }
    }
    for (const auto &[type, choice] : chosen) {
        // The kind's setup with the printer and the paper its driver offers, as the print dialog of
        // Configure… makes it when the operator picks them there.
        PrintInfo printInfo = printer().storedPrintInfo(type).value_or(PrintInfo());
        printInfo.setJobDisposition(PrintInfo::JobDisposition::spool);
        printInfo.removeAttribute(PrintInfo::kSavingURLKey);
        printInfo.setPrinterName(choice.queue);
        printInfo.setPaper(
            QPageSize(choice.paperSize, QPageSize::Point, choice.paperText, QPageSize::ExactMatch));
        printInfo.setMediaName(choice.paperName);
        m_coordinator.configurePrinter(type, printInfo);
    }
}

void ViewController::setUpKeyboardAndAccessibility()
{
    //: Main window button that renames the server; R is its access key
    m_ui->changeServerNameButton->setText(tr("&Rename…"));
    //: Accessible name of the rename button
    m_ui->changeServerNameButton->setAccessibleName(tr("Rename the server"));
    //: Accessible description of the rename button
    m_ui->changeServerNameButton->setAccessibleDescription(tr("Changes the name capture apps see"));
    //: Main window button that configures the printer of standard prints; C is its access key
    m_ui->configureStandardPrinterButton->setText(tr("&Configure…"));
    //: Accessible name of the button that configures the printer of standard prints
    m_ui->configureStandardPrinterButton->setAccessibleName(tr("Configure the standard printer"));
    //: Accessible description of the configure buttons
    const QString configureDescription = tr("Chooses the printer, paper and margins in the print dialog");
    m_ui->configureStandardPrinterButton->setAccessibleDescription(configureDescription);
    //: Main window button that configures the printer of strips; F is its access key
    m_ui->configureStripPrinterButton->setText(tr("Con&figure…"));
    //: Accessible name of the button that configures the printer of strips
    m_ui->configureStripPrinterButton->setAccessibleName(tr("Configure the strip printer"));
    m_ui->configureStripPrinterButton->setAccessibleDescription(configureDescription);
    //: Accessible name of the coloured light beside the service's status
    m_ui->serviceStatusIndicator->setAccessibleName(tr("Print server status light"));
    m_ui->lastPhotoView->setAccessibleName(tr("Last photo"));

    // The menu of the window: About and Help, as desktop applications have.
    auto *menuButton = new QToolButton(this);
    menuButton->setObjectName(QStringLiteral("menuButton"));
    //: The main window's menu button
    menuButton->setText(tr("&Menu"));
    menuButton->setAccessibleName(tr("Menu"));
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *menu = new QMenu(menuButton);
    //: Menu entry that opens the operator's guide
    QAction *help = menu->addAction(tr("&Help"), this, &ViewController::showHelp);
    help->setShortcut(QKeySequence::HelpContents);
    //: Menu entry with the version and licence
    menu->addAction(tr("&About Framelight Print Relay"), this, &ViewController::showAbout);
    menu->addSeparator();
    //: Menu entry that stops the print server and closes the window
    QAction *quit = menu->addAction(tr("&Quit"), this, &QWidget::close);
    quit->setShortcut(QKeySequence::Quit);
    menuButton->setMenu(menu);
    m_ui->headerLayout->addWidget(menuButton);
    // The menu's shortcuts work wherever the focus is in the window.
    addAction(help);
    addAction(quit);

    QWidget *previous = m_ui->changeServerNameButton;
    const auto next = [&previous](QWidget *widget) {
        QWidget::setTabOrder(previous, widget);
        previous = widget;
    };
    next(menuButton);
    next(m_ui->configureStandardPrinterButton);
    next(m_standardStatus.resumeButton);
    next(m_standardStatus.suppliesButton);
    next(m_ui->configureStripPrinterButton);
    next(m_stripStatus.resumeButton);
    next(m_stripStatus.suppliesButton);
    for (QWidget *widget : m_settingsWidgets) {
        next(widget);
    }
    for (QWidget *widget : m_recentPrints->controls()) {
        next(widget);
    }
}

QLabel *ViewController::nameLabel() const
{
    return m_ui ? m_ui->nameLabel : nullptr;
}

QLabel *ViewController::standardPrinterNameLabel() const
{
    return m_ui ? m_ui->standardPrinterNameLabel : nullptr;
}

QLabel *ViewController::stripPrinterNameLabel() const
{
    return m_ui ? m_ui->stripPrinterNameLabel : nullptr;
}

void ViewController::viewDidLoad()
{
    showConnectionInfo();
    m_addressTimer = new QTimer(this);
    m_addressTimer->setInterval(kAddressRefreshInterval);
    connect(m_addressTimer, &QTimer::timeout, this, &ViewController::showConnectionInfo);
    m_addressTimer->start();
    if (USBPrintServer *usb = dependencies().usbPrintServer()) {
        showDeviceCount(usb->connectedDeviceCount());
    } else {
        m_ui->usbDevicesLabel->setText(QStringLiteral("—"));
    }
    // Settings the preferences file does not take are said at once: they would be gone after a restart.
    const auto showUnsavedSettings = [this](const QString &file) {
        auto *alert = new QMessageBox(QMessageBox::Warning, tr("Settings not saved"),
            UserPrefs::saveFailureText(file), QMessageBox::Ok, this);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->open();
    };
    connect(&dependencies().prefs(), &UserPrefs::saveFailed, this, showUnsavedSettings, Qt::QueuedConnection);
    if (const std::optional<QString> file = dependencies().prefs().saveFailure()) {
        showUnsavedSettings(*file);
    }

    // Requests the relay refused, under the ways apps reach it: an app that sends something broken is told
    // only "The request was invalid.", so the operator is the one who can find out why.
    //: Main window: heading of the line about refused print requests
    auto *refusedHeading = new QLabel(tr("Refused"), this);
    refusedHeading->setProperty("role", QStringLiteral("heading"));
    m_refusedRequestsLabel = new QLabel(this);
    m_refusedRequestsLabel->setObjectName(QStringLiteral("refusedRequestsLabel"));
    // What apps sent is shown as it is, never read as markup.
    m_refusedRequestsLabel->setTextFormat(Qt::PlainText);
    m_refusedRequestsLabel->setWordWrap(true);
    m_refusedRequestsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    //: Accessible name of the line about refused print requests
    m_refusedRequestsLabel->setAccessibleName(tr("Refused print requests"));
    refusedHeading->setBuddy(m_refusedRequestsLabel);
    m_ui->connectionLayout->insertRow(2, refusedHeading, m_refusedRequestsLabel);
    showRefusedRequests();

    const auto makeStatusRow = [this](PrintType type, int row, const QString &printer,
                                   const QString &statusName, const QString &resumeText,
                                   const QString &suppliesText) {
        PrinterStatusRow &status = statusRow(type);
        auto *layout = new QVBoxLayout;
        status.label = new QLabel(this);
        status.label->setWordWrap(true);
        status.label->setProperty("role", QStringLiteral("detail"));
        status.label->setAccessibleName(statusName);
        status.resumeButton = new QPushButton(resumeText, this);
        //: Button shown beside a stopped printer; re-enables its print queue
        status.resumeButton->setAccessibleName(printer + QStringLiteral(": ") + tr("Resume printing"));
        //: Accessible description of the resume button; %1 is "Standard printer" or "Strip printer"
        status.resumeButton->setAccessibleDescription(tr("Lets the %1 print again").arg(printer));
        status.resumeButton->hide();
        status.suppliesButton = new QPushButton(suppliesText, this);
        //: Button beside a printer's state: the operator says how much paper and ribbon was loaded
        status.suppliesButton->setAccessibleName(printer + QStringLiteral(": ") + tr("Paper loaded…"));
        //: Accessible description of the paper button; %1 is "Standard printer" or "Strip printer"
        status.suppliesButton->setAccessibleDescription(
            tr("Sets how many prints the paper and ribbon loaded in this printer make (%1)").arg(printer));
        // The state gets the whole width; its actions sit under it at the right, as Configure… above them.
        auto *actions = new QHBoxLayout;
        actions->addStretch(1);
        actions->addWidget(status.resumeButton);
        actions->addWidget(status.suppliesButton);
        layout->addWidget(status.label);
        layout->addLayout(actions);
        m_ui->printersLayout->addLayout(layout, row, 1, 1, 2);
        connect(status.resumeButton, &QPushButton::clicked, this, [this, type] {
            statusRow(type).resumeProblem.clear();
            m_coordinator.printerWatch().resume(m_coordinator.queueOf(type));
        });
        connect(
            status.suppliesButton, &QPushButton::clicked, this, [this, type] { askSuppliesLoaded(type); });
    };
    //: The printer of standard prints, in the accessible names and descriptions of its controls
    makeStatusRow(PrintType::standard, 2, tr("Standard printer"),
        //: Accessible name of the line telling the state of the printer of standard prints
        tr("Standard printer status"),
        //: The resume button of the standard printer; E is its access key
        tr("R&esume printing"),
        //: The paper button of the standard printer; P is its access key
        tr("&Paper loaded…"));
    //: The printer of strips, in the accessible names and descriptions of its controls
    makeStatusRow(PrintType::strip, 6, tr("Strip printer"),
        //: Accessible name of the line telling the state of the printer of strips
        tr("Strip printer status"),
        //: The resume button of the strip printer; I is its access key
        tr("Resume pr&inting"),
        //: The paper button of the strip printer; L is its access key
        tr("Paper &loaded…"));
    PrinterWatch &watch = m_coordinator.printerWatch();
    //: Check box under the printers: a printer stopped by its own error (no paper...) is restarted every 30 s
    auto *resumeAutomatically
        = new QCheckBox(tr("Resume &automatically every 30 s after a printer error"), this);
    resumeAutomatically->setChecked(watch.resumeAutomatically());
    connect(resumeAutomatically, &QCheckBox::toggled, this,
        [this](bool on) { m_coordinator.printerWatch().setResumeAutomatically(on); });
    //: Check box under the printers: prints are taken while their printer is stopped, and wait for it
    auto *acceptWhileStopped = new QCheckBox(tr("Accept prints while a printer is &stopped"), this);
    //: Accessible description of the check box that accepts prints for a stopped printer
    acceptWhileStopped->setAccessibleDescription(
        tr("When off, apps are told why a print cannot be made now; when "
           "on, their prints wait and come out once the printer is back"));
    acceptWhileStopped->setChecked(watch.acceptPrintsWhileStopped());
    connect(acceptWhileStopped, &QCheckBox::toggled, this,
        [this](bool on) { m_coordinator.printerWatch().setAcceptPrintsWhileStopped(on); });
    auto *mostCopies = new QSpinBox(this);
    mostCopies->setObjectName(QStringLiteral("mostCopiesField"));
    mostCopies->setRange(1, UserPrefs::kMostCopiesLimit);
    mostCopies->setValue(m_coordinator.mostCopiesPerPrint());
    //: Accessible description of the most copies setting
    mostCopies->setAccessibleDescription(
        tr("Apps asking for more copies of one photo are told so and nothing "
           "is printed"));
    connect(mostCopies, &QSpinBox::valueChanged, this,
        [this](int copies) { m_coordinator.setMostCopiesPerPrint(copies); });
    //: Label of the setting that limits the copies one request may ask for
    auto *mostCopiesLabel = new QLabel(tr("Most copies per pri&nt:"), this);
    mostCopiesLabel->setBuddy(mostCopies);
    mostCopies->setAccessibleName(mostCopiesLabel->text().remove(QLatin1Char('&')));
    auto *mostCopiesRow = new QHBoxLayout;
    mostCopiesRow->addWidget(mostCopiesLabel);
    mostCopiesRow->addWidget(mostCopies);
    mostCopiesRow->addStretch(1);
    m_settingsWidgets = { resumeAutomatically, acceptWhileStopped, mostCopies };
    const int settingsRow = m_ui->printersLayout->rowCount();
    m_ui->printersLayout->addWidget(resumeAutomatically, settingsRow, 0, 1, 3);
    m_ui->printersLayout->addWidget(acceptWhileStopped, settingsRow + 1, 0, 1, 3);
    m_ui->printersLayout->addLayout(mostCopiesRow, settingsRow + 2, 0, 1, 3);
    connect(&watch, &PrinterWatch::statusChanged, this, &ViewController::showPrinterStatus);
    connect(
        &m_coordinator, &RelayCoordinator::configurationChanged, this, &ViewController::showPrinterStatus);
    connect(&watch, &PrinterWatch::printerStopped, this, &ViewController::notifyPrinterStopped);
    connect(&watch, &PrinterWatch::suppliesRunningLow, this, &ViewController::notifySuppliesLow);
    if (const std::shared_ptr<HistoryStore> history = m_coordinator.history()) {
        // Printing goes on without the history; the operator hears at once that prints are not being saved.
        connect(history.get(), &HistoryStore::writingFailed, this,
            [this](HistoryStore::Storage storage, const QString &reason) {
                sendDesktopNotification(storage == HistoryStore::Storage::database
                        //: Title of the desktop notification when the print history cannot be written
                        ? tr("The print history is not being saved")
                        //: Title of the desktop notification when the photos of prints cannot be kept
                        : tr("Photos are not being kept for printing again"),
                    //: Text of the notification when the history cannot be written; %1 the reason
                    tr("%1. Printing goes on; what is missed is saved once it can be written again.")
                        .arg(reason),
                    QStringLiteral("dialog-warning"), 2);
            });
    }
    connect(
        &watch, &PrinterWatch::resumeFailed, this, [this](const QString &queue, const QString &description) {
            for (PrintType type : { PrintType::standard, PrintType::strip }) {
                if (m_coordinator.queueOf(type) == queue) {
                    statusRow(type).resumeProblem = description;
                }
            }
            showPrinterStatus();
        });

    setUpLastPhoto();

    // The prints of the event, under the printers and the last photo, across the window.
    m_recentPrints = new RecentPrintsView(
        m_coordinator, [this](QDialog &dialog) { return m_dialogRunner->run(dialog); }, this);
    auto *recentLayout = new QHBoxLayout;
    recentLayout->setContentsMargins(24, 0, 24, 20);
    recentLayout->addWidget(m_recentPrints);
    m_ui->rootLayout->addLayout(recentLayout, 1);
    scrollBelowTheHeader();

    // Until each kind has a printer of the operator's choosing, the window says so and offers the photo
    // printers there are.
    updateFirstRun();
    connect(&m_coordinator, &RelayCoordinator::configurationChanged, this, &ViewController::updateFirstRun);
    setUpKeyboardAndAccessibility();
    m_coordinator.start();
    updateLabels();
    showPrinterStatus();
}

void ViewController::scrollBelowTheHeader()
{
    // Everything under the header scrolls, the header stays: on a small screen, or with the longer texts of
    // another language, the window can be smaller than what it shows without cutting anything off.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("body"));
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(m_ui->rootLayout->spacing());
    while (m_ui->rootLayout->count() > 1) {
        const int stretch = m_ui->rootLayout->stretch(1);
        QLayoutItem *item = m_ui->rootLayout->takeAt(1);
        if (QLayout *layout = item->layout()) {
            layout->setParent(nullptr);
            bodyLayout->addLayout(layout, stretch);
        } else if (QWidget *widget = item->widget()) {
            bodyLayout->addWidget(widget, stretch);
            delete item;
        } else {
            bodyLayout->addItem(item);
        }
    }
    auto *scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("bodyScrollArea"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setWidgetResizable(true);
    scrollArea->setWidget(body);
    m_ui->rootLayout->addWidget(scrollArea, 1);
}

ViewController::PrinterStatusRow &ViewController::statusRow(PrintType type)
{
    return type == PrintType::standard ? m_standardStatus : m_stripStatus;
}

void ViewController::showPrinterStatus()
{
    if (!m_ui) {
        return;
    }
    const PrinterWatch &watch = m_coordinator.printerWatch();
    for (PrintType type : { PrintType::standard, PrintType::strip }) {
        PrinterStatusRow &row = statusRow(type);
        const QString queue = m_coordinator.queueOf(type);
        const PrinterHealth health = watch.health(queue);
        QString text = queue.isEmpty() ? QString() : stateText(health);
        const auto isStopped = [](const PrinterHealth &queueHealth) {
            const PrinterCondition condition = printerStatus(queueHealth).condition;
            return condition == PrinterCondition::stoppedByPrinterError
                || condition == PrinterCondition::pausedByOperator
                || condition == PrinterCondition::notAccepting;
        };
        // A class that still prints on some of its printers can be resumed for the others.
        const bool stopped = !queue.isEmpty()
            && (isStopped(health) || std::any_of(health.members.cbegin(), health.members.cend(), isStopped));
        if (!text.isEmpty()) {
            text += suppliesText(queue, health);
            for (const PrinterHealth &member : health.members) {
                //: One printer of a group of printers (a CUPS class) in the main window: %1 its name, %2 its
                //: state
                text += QLatin1Char('\n') + tr("%1: %2").arg(member.queue, stateText(member));
            }
        }
        if (!row.resumeProblem.isEmpty()) {
            text += QLatin1Char('\n') + row.resumeProblem;
        }
        row.label->setText(text);
        // The label's accessible name says whose state it is; the state itself is read as its description.
        row.label->setAccessibleDescription(text);
        row.label->setVisible(!text.isEmpty());
        row.resumeButton->setVisible(stopped);
        row.suppliesButton->setVisible(!queue.isEmpty() && watch.hasMonitor());
    }
}

QString ViewController::suppliesText(const QString &queue, const PrinterHealth &health) const
{
    QString text;
    bool levels = false;
    for (const PrinterMarker &marker : health.markers) {
        if (marker.level >= 0) {
            //: A supply level after a printer's state: %1 the supply's name ("Ribbon"), %2 the percentage
            //: left
            text += QStringLiteral(" · ") + tr("%1 %2\u00a0%").arg(marker.name).arg(marker.level);
            levels = true;
        }
    }
    // The driver's own levels say more than the relay's count.
    const PrinterSupply supply = m_coordinator.printerWatch().supply(queue);
    if (!levels && supply.isCounted()) {
        //: Paper and ribbon left in a printer, as the relay counts them: %1 prints left, %n prints loaded
        text += QStringLiteral(" · ") + tr("%1 of %n prints left", nullptr, supply.loaded).arg(supply.left());
    }
    if (m_coordinator.printerWatch().suppliesLow(queue)) {
        //: Added to a printer's state when its paper or ribbon is nearly used up
        text += QStringLiteral(" · ") + tr("running low");
    }
    return text;
}

QString ViewController::stateText(const PrinterHealth &health)
{
    const PrinterStatus status = printerStatus(health);
    switch (status.condition) {
    case PrinterCondition::ready:
        //: State of a printer that is idle and takes prints
        return tr("Ready");
    case PrinterCondition::printing:
        //: State of a printer that is printing; %n is the number of prints waiting behind the current one
        return tr("Printing (%n waiting)", nullptr, health.jobs.pending + health.jobs.held);
    case PrinterCondition::stoppedByPrinterError:
    case PrinterCondition::pausedByOperator:
    case PrinterCondition::notAccepting:
        //: State of a stopped printer; %1 is the reason in a sentence ("The printer is out of paper.")
        return tr("Stopped: %1").arg(status.reason);
    case PrinterCondition::queueMissing:
        //: State of a printer whose print queue was removed from the computer
        return tr("The print queue no longer exists.");
    case PrinterCondition::unreachable:
        //: State of a printer when the computer's print system (CUPS) does not answer
        return tr("The print system does not answer.");
    case PrinterCondition::unknown:
        break;
    }
    return QString();
}

void ViewController::askSuppliesLoaded(PrintType type)
{
    const QString queue = m_coordinator.queueOf(type);
    if (queue.isEmpty()) {
        return;
    }
    PrinterWatch &watch = m_coordinator.printerWatch();
    const PrinterSupply supply = watch.supply(queue);
    auto *dialog = new QInputDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setInputMode(QInputDialog::IntInput);
    //: Title of the dialog where the operator says how much paper was loaded; %1 is the printer's name
    dialog->setWindowTitle(tr("Paper loaded in %1").arg(queue));
    //: Label of the number asked when paper and ribbon are loaded
    dialog->setLabelText(tr("How many prints do the paper and ribbon just loaded make?\n"
                            "The relay counts them down as prints come out (0: do not count)."));
    dialog->setIntRange(0, 100000);
    dialog->setIntValue(supply.isCounted() ? supply.loaded : 0);
    //: Button of the paper dialog: start counting from the number entered
    dialog->setOkButtonText(tr("Start counting"));
    connect(dialog, &QInputDialog::intValueSelected, this,
        [this, queue](int sheets) { m_coordinator.printerWatch().setLoaded(queue, sheets); });
    dialog->open();
}

void ViewController::notifySuppliesLow(const QString &queue)
{
    //: Title of the desktop notification when a printer's paper or ribbon runs low; %1 the printer's name
    const QString summary = tr("Printer \"%1\" is running low").arg(queue);
    const PrinterSupply supply = m_coordinator.printerWatch().supply(queue);
    //: Text of the notification when paper or ribbon runs low
    const QString body = supply.isCounted() ? tr("%n prints left.", nullptr, supply.left())
                                            : tr("Load new paper and ribbon soon.");
    sendDesktopNotification(summary, body, QStringLiteral("printer-warning"), 1);
}

void ViewController::notifyPrinterStopped(const QString &queue, const QString &reason)
{
    //: Title of the desktop notification when a printer stops; %1 is the printer's name
    sendDesktopNotification(
        tr("Printer \"%1\" stopped").arg(queue), reason, QStringLiteral("printer-error"), 2);
}

void ViewController::sendDesktopNotification(
    const QString &summary, const QString &body, const QString &icon, int urgency)
{
    QDBusMessage notify = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("Notify"));
    notify << QCoreApplication::applicationName() << uint(0) << icon << summary << body << QStringList()
           << QVariantMap { { QStringLiteral("urgency"), QVariant::fromValue(uchar(urgency)) } } << int(-1);
    // Without a notification service (no desktop session) the window's own line still tells.
    QDBusConnection::sessionBus().asyncCall(notify);
}

void ViewController::loadPreferences()
{
    m_coordinator.loadPreferences();
}

void ViewController::updateLabels()
{
    if (!m_ui) {
        return;
    }
    m_ui->nameLabel->setText(m_coordinator.serverName());
    // Only what the printer already has: the print system is asked off the main thread while the relay
    // starts, and the labels follow once it has answered.
    const std::optional<PrintInfo> standard = printer().storedPrintInfo(PrintType::standard);
    const std::optional<PrintInfo> strip = printer().storedPrintInfo(PrintType::strip);
    //: Main window, where prints go, while the relay still reads the printers' setups
    const QString reading = tr("Looking for printers…");
    m_ui->standardPrinterNameLabel->setText(standard ? Printer::printerDisplayName(*standard) : reading);
    m_ui->stripPrinterNameLabel->setText(strip ? Printer::printerDisplayName(*strip) : reading);
    m_ui->standardPrinterDetailsLabel->setText(standard ? pageSummary(*standard) : QString());
    QString stripDetails = strip ? pageSummary(*strip) : QString();
    if (strip && strip->singleStripMode()) {
        //: Summary of the strip setup in the main window: single-strip mode is on
        stripDetails += QStringLiteral(" · ") + tr("one strip per sheet");
    }
    m_ui->stripPrinterDetailsLabel->setText(stripDetails);
}

void ViewController::startServices(const std::optional<QString> &name)
{
    m_coordinator.startServices(name);
}

void ViewController::presentStartError(const Error &error, std::function<void()> retry)
{
    QMessageBox alert(this);
    alert.setObjectName(QStringLiteral("startErrorAlert"));
    alert.setIcon(QMessageBox::Critical);
    alert.setWindowTitle(QGuiApplication::applicationDisplayName());
    alert.setText(error.localizedDescription());
    //: Button title in fatal error popup that retries the operation
    QPushButton *retryButton = alert.addButton(tr("Retry"), QMessageBox::AcceptRole);
    // Not a reject role: Escape must not quit the relay by accident.
    //: Button title in fatal error popup that quits the app
    QPushButton *quitButton = alert.addButton(tr("Quit"), QMessageBox::DestructiveRole);
    // A name the network refuses is mended here: retrying the same name could only fail again.
    QPushButton *renameButton = nullptr;
    if (error.domain() == QLatin1String(DiscoveryServiceError::kDomain)) {
        //: Button in the alert of a failed publication: choose another server name
        renameButton = alert.addButton(tr("Rename…"), QMessageBox::ActionRole);
    }
    // Escape leaves the relay as it is (the status line still says what failed) and the window usable.
    //: Button title in fatal error popup that closes it and leaves the relay as it is
    QPushButton *closeButton = alert.addButton(tr("Close"), QMessageBox::RejectRole);
    alert.setEscapeButton(closeButton);
    alert.setDefaultButton(retryButton);
    m_dialogRunner->run(alert);

    if (renameButton != nullptr && alert.clickedButton() == renameButton) {
        // After this alert is gone, so that the rename dialog is the only one open.
        QMetaObject::invokeMethod(
            this,
            [weak = QPointer(this)] {
                if (weak) {
                    weak->changeServerName();
                }
            },
            Qt::QueuedConnection);
    } else if (alert.clickedButton() == retryButton) {
        runOnMainThreadAfter(kRetryDelay, [weak = QPointer(this), retry = std::move(retry)] {
            if (weak && retry) {
                retry();
            }
        });
    } else if (alert.clickedButton() == quitButton) {
        if (m_terminate) {
            m_terminate();
        }
    }
}

std::optional<VoidTask> ViewController::handlePrintRequest(const PrintRequest &request)
{
    return m_coordinator.handlePrintRequest(request);
}

void ViewController::logImagePrinted(const PrintRequest &request, const Task<PrintInfo> &printTask)
{
    m_coordinator.logImagePrinted(request, printTask);
}

std::optional<QString> ViewController::eventPrinterName(
    const PrintRequest &request, const Task<PrintInfo> &printTask)
{
    return m_coordinator.eventPrinterName(request, printTask);
}

QVariantMap ViewController::imagePrintedAttributes(
    const PrintRequest &request, const std::optional<Error> &error, const std::optional<QString> &printerName)
{
    return RelayCoordinator::imagePrintedAttributes(request, error, printerName);
}

void ViewController::changeServerName()
{
    const std::optional<QString> name = promptForServerName(
        //: Title of popup to enter new server name
        tr("Server Name"),
        //: Message of popup to enter new server name
        tr("Enter a new name for the server"), m_coordinator.serverName());
    if (!name) {
        return;
    }
    m_coordinator.rename(*name);
}

void ViewController::configureStandardPrinter()
{
    const std::optional<PrintInfo> printInfo = showPrintPanel(PrintType::standard);
    if (!printInfo) {
        return;
    }
    m_coordinator.configurePrinter(PrintType::standard, *printInfo);
}

void ViewController::configureStripPrinter()
{
    const std::optional<PrintInfo> printInfo = showPrintPanel(PrintType::strip);
    if (!printInfo) {
        return;
    }
    m_coordinator.configurePrinter(PrintType::strip, *printInfo);
}

std::optional<QString> ViewController::promptForServerName(
    const QString &messageText, const QString &informativeText, const QString &currentName)
{
    QDialog alert(this);
    alert.setObjectName(QStringLiteral("serverNameAlert"));
    // The title says what this is; the dialog itself does not repeat it.
    alert.setWindowTitle(messageText);
    auto *layout = new QVBoxLayout(&alert);
    auto *informative = new QLabel(informativeText, &alert);
    informative->setObjectName(QStringLiteral("informativeText"));
    auto *field = new QLineEdit(currentName, &alert);
    field->setObjectName(QStringLiteral("serverNameField"));
    field->setMinimumSize(320, 24);
    field->setAccessibleName(messageText);
    field->setAccessibleDescription(informativeText);
    informative->setBuddy(field);
    // Why the name cannot be used, said while the operator types; the button waits for a name that can.
    auto *problem = new QLabel(&alert);
    problem->setObjectName(QStringLiteral("serverNameProblem"));
    problem->setProperty("role", QStringLiteral("detail"));
    problem->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(&alert);
    //: Button of the rename dialog that renames the server
    QPushButton *rename = buttons->addButton(tr("&Rename"), QDialogButtonBox::AcceptRole);
    rename->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, &alert, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &alert, &QDialog::reject);
    const auto check = [&alert, field, problem, rename] {
        const std::optional<QString> why = RelayCoordinator::serverNameProblem(field->text());
        problem->setText(why.value_or(QString()));
        problem->setVisible(why.has_value());
        rename->setEnabled(!why);
        // The dialog grows to the lines the reason takes at its width: Qt keeps an open dialog at its size.
        if (alert.isVisible()) {
            alert.layout()->activate();
            const int needed = alert.layout()->totalHeightForWidth(alert.width());
            alert.setMinimumHeight(needed);
            if (alert.height() < needed) {
                alert.resize(alert.width(), needed);
            }
        }
    };
    connect(field, &QLineEdit::textChanged, &alert, check);
    check();
    layout->addWidget(informative);
    layout->addWidget(field);
    layout->addWidget(problem);
    layout->addWidget(buttons);
    field->selectAll();

    if (m_dialogRunner->run(alert) != QDialog::Accepted
        || RelayCoordinator::serverNameProblem(field->text())) {
        return std::nullopt;
    }
    return field->text();
}

std::optional<PrintInfo> ViewController::showPrintPanel(PrintType type)
{
    // The dialog works on a copy: what a cancelled dialog changed goes nowhere.
    PrintInfo printInfo = printer().printInfo(type);
    QPrinter printer(QPrinter::HighResolution);
    printInfo.applyTo(printer);

    QPrintDialog panel(&printer, this);
    panel.setObjectName(QStringLiteral("printPanel"));
    // Titled by what it sets up: it prints nothing now.
    panel.setWindowTitle(type == PrintType::standard
            //: Title of the print dialog that sets up the printer of standard prints
            ? tr("Standard printer")
            //: Title of the print dialog that sets up the printer of strips
            : tr("Strip printer"));
    // Paper size (through the printer's properties) and the accessory; no copies, page range or selection.
    panel.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    if (auto *buttons = panel.findChild<QDialogButtonBox *>()) {
        if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok)) {
            //: The print dialog's button: the chosen printer and settings become those of the kind of print
            ok->setText(tr("&Use for These Prints"));
        }
    }
    // Every job sets its own number of sheets and prints its one page: the tab of copies and page ranges
    // would have no effect.
    if (auto *tabs = panel.findChild<QTabWidget *>(QStringLiteral("tabs"))) {
        if (QWidget *copies = tabs->findChild<QWidget *>(QStringLiteral("copiesTab"))) {
            tabs->removeTab(tabs->indexOf(copies));
        }
    }

    auto *accessory = new PrintSettingsViewController;
    //: Title of the print dialog tab with the relay's own settings
    accessory->setWindowTitle(tr("Photo Booth"));
    if (type == PrintType::standard) {
        accessory->setSingleStripModeEnabled(false);
    }
    accessory->setRepresentedObject(&printInfo);
    accessory->followPrintDialog(&panel);
    panel.setOptionTabs({ accessory });
    // Margins the paper has no room for are refused at their fields; the setup cannot be taken with them.
    if (auto *buttons = panel.findChild<QDialogButtonBox *>()) {
        if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok)) {
            ok->setEnabled(accessory->marginsAcceptable());
            connect(accessory, &PrintSettingsViewController::marginsAcceptableChanged, ok,
                &QPushButton::setEnabled);
        }
    }
    // The options, with the accessory in front, are open from the start: they are what the operator came for.
    if (auto *buttons = panel.findChild<QDialogButtonBox *>()) {
        for (QAbstractButton *button : buttons->buttons()) {
            if (buttons->buttonRole(button) == QDialogButtonBox::ResetRole) {
                button->click();
            }
        }
    }
    if (auto *tabs = qobject_cast<QTabWidget *>(
            accessory->parentWidget() ? accessory->parentWidget()->parentWidget() : nullptr)) {
        tabs->setCurrentWidget(accessory);
    }

    for (;;) {
        if (m_dialogRunner->run(panel) != QDialog::Accepted) {
            return std::nullopt;
        }
        PrintInfo confirmed;
        if (printer.outputFormat() == QPrinter::PdfFormat) {
            // A PDF file: the paper and orientation of Qt's page setup, which its PDF writer takes as they
            // are.
            confirmed = PrintInfo::fromPrinter(printer, printInfo);
        } else {
            // A queue: Qt's page setup does not reach the printer for most of a photo printer's papers (the
            // printer refuses a page layout whose margins are under the driver's own, and Qt's Properties
            // start from the queue's default paper rather than the printer's), so the paper is the one the
            // accessory followed, as the queue's driver names it. The orientation reaches the printer either
            // way.
            confirmed = PageSetup::onQueue(printInfo, printer.printerName());
            confirmed.setOrientation(printer.pageLayout().orientation() == QPageLayout::Landscape
                    ? PrintInfo::Orientation::landscape
                    : PrintInfo::Orientation::portrait);
        }
        // The margins are the accessory's: Qt's own page setup measures them from another edge.
        for (PrintInfo::MarginSide side : { PrintInfo::MarginSide::top, PrintInfo::MarginSide::bottom,
                 PrintInfo::MarginSide::left, PrintInfo::MarginSide::right }) {
            confirmed.setMargin(side, printInfo.margin(side));
        }
        if (confirmed.marginsFit()) {
            return confirmed;
        }
        // The paper changed under margins it has no room for after they were checked: the dialog comes back
        // with them refused, never stored as they are.
        qCInfo(lcApp).noquote() << QStringLiteral("The margins do not fit the paper \"%1\"; the print dialog "
                                                  "shows it again")
                                       .arg(confirmed.paper().name());
        printInfo = confirmed;
        accessory->setRepresentedObject(&printInfo);
    }
}

QStringList ViewController::endpointAddresses(quint16 port)
{
    QStringList ipv4;
    QStringList ipv6;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack)) {
            continue;
        }
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (address.isLoopback() || address.isLinkLocal()) {
                continue;
            }
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                ipv4 << QStringLiteral("%1:%2").arg(address.toString()).arg(port);
            } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
                QHostAddress plain = address;
                plain.setScopeId(QString());
                ipv6 << QStringLiteral("[%1]:%2").arg(plain.toString()).arg(port);
            }
        }
    }
    ipv4.removeDuplicates();
    ipv6.removeDuplicates();
    return ipv4 + ipv6;
}

void ViewController::showServiceStatus(const QString &text, bool failed)
{
    if (!m_ui) {
        return;
    }
    m_ui->serviceStatusLabel->setText(text);
    m_ui->serviceStatusLabel->setProperty("failed", failed);
    m_ui->serviceStatusLabel->style()->unpolish(m_ui->serviceStatusLabel);
    m_ui->serviceStatusLabel->style()->polish(m_ui->serviceStatusLabel);
    m_ui->serviceStatusIndicator->setBackgroundColor(
        failed ? QColor(0xd9, 0x3f, 0x3f) : QColor(0x2e, 0xa0, 0x5a));
}

void ViewController::showConnectionInfo()
{
    if (!m_ui) {
        return;
    }
    const QStringList addresses = endpointAddresses(AppDependencies::kHttpPort);
    if (addresses.isEmpty()) {
        //: Main window, where apps reach the relay, when the computer has no network address
        m_ui->addressesLabel->setText(tr("No network connection. Apps on this computer reach port %1.")
                                          .arg(AppDependencies::kHttpPort));
    } else {
        m_ui->addressesLabel->setText(addresses.join(QLatin1Char('\n')));
    }
}

void ViewController::showDeviceCount(int count)
{
    if (!m_ui) {
        return;
    }
    //: Main window: how many iOS devices are connected by USB
    m_ui->usbDevicesLabel->setText(tr("%n device(s) connected", nullptr, count));
}

void ViewController::showRefusedRequest(const RequestRefusal &refusal)
{
    // A transport reports a client refused again and again as one refusal with their count.
    m_refusedRequestCount += int(refusal.count);
    m_lastRefusal = refusal;
    m_lastRefusalTime = QLocale().toString(QTime::currentTime(), QLocale::ShortFormat);
    showRefusedRequests();
}

void ViewController::showRefusedRequests()
{
    if (!m_refusedRequestsLabel) {
        return;
    }
    if (!m_lastRefusal) {
        //: Main window: no print request has been refused since the relay started
        m_refusedRequestsLabel->setText(tr("No request refused since the start"));
        m_refusedRequestsLabel->setAccessibleDescription(m_refusedRequestsLabel->text());
        return;
    }
    const RequestRefusal &refusal = *m_lastRefusal;
    QStringList whose;
    if (refusal.userID) {
        //: Main window, who sent the last refused request: %1 is the app's user id
        whose << tr("user %1").arg(*refusal.userID);
    }
    if (refusal.deviceID) {
        //: Main window, who sent the last refused request: %1 is the app's device id
        whose << tr("device %1").arg(*refusal.deviceID);
    }
    if (refusal.appVersion) {
        //: Main window, who sent the last refused request: %1 is the app's version
        whose << tr("app %1").arg(*refusal.appVersion);
    }
    //: Main window: how many print requests were refused since the relay started
    QString text = tr("%n request(s) refused since the start", nullptr, m_refusedRequestCount);
    //: Main window, the last refused request: %1 its time, %2 Wi-Fi or USB, %3 why it was refused
    text += QLatin1Char('\n')
        + tr("Last at %1 over %2: %3").arg(m_lastRefusalTime, refusal.transportName(), refusal.description());
    if (!whose.isEmpty()) {
        text += QStringLiteral(" (") + whose.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    m_refusedRequestsLabel->setText(text);
    // Its accessible name says what the line is about; what it says is read as its description.
    m_refusedRequestsLabel->setAccessibleDescription(text);
}

void ViewController::showPrintedImage(const PrintRequest &request, const Task<PrintInfo> &printTask)
{
    if (!m_ui) {
        return;
    }
    const QImage &image = request.image();
    // Always an image of its own: the decoder counts the photos still held, and the preview stays until the
    // next photo.
    const QImage preview = image.width() > kPreviewSize || image.height() > kPreviewSize
        ? image.scaled(kPreviewSize, kPreviewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        : image.copy();
    if (m_latestPrint) {
        const PrintKey key { request.transport() == RequestTransport::usb, request.type(),
            request.numberOfCopies(), request.userID(), request.appVersion(), request.deviceID() };
        m_unmatchedPreviews.append({ key, preview });
        // Only the new preview can find a row here: every other one was matched as far as it could be.
        if (matchPreviews() > 0) {
            showLatestPrint();
            return;
        }
        // Its row is still on its way (a refused print is recorded after the app's answer): shown as the
        // print ended until the row comes.
        m_lastPhotoAheadOf = m_latestPrint->entry() ? m_latestPrint->entry()->id : -1;
        m_lastPhotoRow.reset();
    }
    m_ui->lastPhotoView->setImage(preview);
    m_ui->lastPhotoPlaceholder->hide();

    const QString kind = kindName(printTypeFromWireString(request.type()).value_or(PrintType::standard));
    const QString time = QLocale().toString(QTime::currentTime(), QLocale::ShortFormat);
    QString caption;
    if (printTask.isFailed()) {
        //: Main window caption of the last photo when printing failed: kind, time, error
        caption = tr("%1 at %2 failed: %3").arg(kind, time, printTask.error()->operatorDescription());
    } else {
        //: Main window caption of the last photo: kind, number of copies, time
        caption = tr("%1, %n copies, at %2", nullptr,
            static_cast<int>(qMin<quint64>(request.numberOfCopies(), INT_MAX)))
                      .arg(kind, time);
    }
    m_ui->lastPhotoCaption->setText(caption);
    m_ui->lastPhotoCaption->setProperty("failed", printTask.isFailed());
    m_ui->lastPhotoCaption->style()->unpolish(m_ui->lastPhotoCaption);
    m_ui->lastPhotoCaption->style()->polish(m_ui->lastPhotoCaption);
}

void ViewController::setUpLastPhoto()
{
    const std::shared_ptr<HistoryStore> history = m_coordinator.history();
    if (!history) {
        return;
    }
    // Before the newest print is followed, so that a row whose preview came first is shown with it.
    connect(history.get(), &HistoryStore::entryAdded, this, [this](const HistoryEntry &entry) {
        if (entry.transport != PrintTransport::reprint) {
            m_rowsWithoutPreview.append({ PrintKey { entry.transport == PrintTransport::usb, entry.kind,
                                              entry.copies, entry.userID, entry.appVersion, entry.deviceID },
                entry.id });
            matchPreviews();
        }
    });
    m_latestPrint = new LatestPrint(*history, this);
    connect(m_latestPrint, &LatestPrint::changed, this, &ViewController::showLatestPrint);
    // The store may have answered already, inside the constructor.
    showLatestPrint();
}

int ViewController::matchPreviews()
{
    int matched = 0;
    // Each print of an app ends in one preview and one row, the two told on threads of their own: in the
    // order the prints were made, so among those that asked for the same the oldest of each belong together.
    for (auto row = m_rowsWithoutPreview.begin(); row != m_rowsWithoutPreview.end();) {
        const auto preview = std::find_if(m_unmatchedPreviews.begin(), m_unmatchedPreviews.end(),
            [&](const auto &unmatched) { return unmatched.first == row->first; });
        if (preview == m_unmatchedPreviews.end()) {
            ++row;
            continue;
        }
        m_rowPreviews.insert(row->second, preview->second);
        ++matched;
        m_unmatchedPreviews.erase(preview);
        row = m_rowsWithoutPreview.erase(row);
    }
    // Only the newest rows can be shown again; a row or preview whose partner never came (the history
    // cannot be written, or the print was never recorded) is let go after a few.
    constexpr qsizetype kKept = 4;
    while (m_rowPreviews.size() > kKept) {
        m_rowPreviews.erase(m_rowPreviews.begin());
    }
    if (m_unmatchedPreviews.size() > kKept) {
        m_unmatchedPreviews.remove(0, m_unmatchedPreviews.size() - kKept);
    }
    if (m_rowsWithoutPreview.size() > kKept) {
        m_rowsWithoutPreview.remove(0, m_rowsWithoutPreview.size() - kKept);
    }
    return matched;
}

void ViewController::showLatestPrint()
{
    if (!m_ui || !m_latestPrint) {
        return;
    }
    const std::optional<HistoryEntry> &entry = m_latestPrint->entry();
    if (m_lastPhotoAheadOf && (!entry || entry->id <= *m_lastPhotoAheadOf)) {
        return;
    }
    m_lastPhotoAheadOf.reset();
    if (!entry) {
        // An empty history ("Clear history" too) has no last photo.
        m_lastPhotoRow.reset();
        m_ui->lastPhotoView->setImage(QImage());
        m_ui->lastPhotoCaption->clear();
        m_ui->lastPhotoCaption->setProperty("failed", false);
        m_ui->lastPhotoPlaceholder->show();
        return;
    }
    // The preview this window had of the print, else the photo shown already when it is the same one (a
    // print again of the one shown), else the history's thumbnail.
    QImage image = m_rowPreviews.value(entry->id);
    const bool samePhoto
        = m_lastPhotoRow && (entry->id == *m_lastPhotoRow || entry->reprintOf == m_lastPhotoRow);
    if (image.isNull() && samePhoto) {
        image = m_ui->lastPhotoView->image();
    }
    if (image.isNull() && !entry->thumbnail.isEmpty()) {
        image = QImage::fromData(entry->thumbnail, "JPEG");
    }
    m_lastPhotoRow = entry->id;
    m_ui->lastPhotoView->setImage(image);
    m_ui->lastPhotoPlaceholder->hide();

    const QString kind = kindName(printTypeFromWireString(entry->kind).value_or(PrintType::standard));
    const QDateTime time = entry->time.toLocalTime();
    const QLocale locale;
    // The day too once it is not today's: after a restart the last print may be an earlier event's.
    const QString when = time.date() == QDate::currentDate()
        ? locale.toString(time.time(), QLocale::ShortFormat)
        : locale.toString(time, QLocale::ShortFormat);
    const bool failed = entry->state == PrintState::failed;
    QString caption;
    if (failed && !entry->error.isEmpty()) {
        caption = tr("%1 at %2 failed: %3").arg(kind, when, entry->error);
    } else if (failed) {
        //: Main window caption of the last photo when printing failed for no known reason: kind, time
        caption = tr("%1 at %2 failed").arg(kind, when);
    } else {
        //: Main window caption of the last photo: kind, number of copies, time, how far the print has come
        //: ("Queued", "Completed"... as in the list of recent prints)
        caption
            = tr("%1, %n copies, at %2: %3", nullptr, static_cast<int>(qMin<quint64>(entry->copies, INT_MAX)))
                  .arg(kind, when, HistoryModel::stateText(entry->state));
    }
    m_ui->lastPhotoCaption->setText(caption);
    m_ui->lastPhotoCaption->setProperty("failed", failed);
    m_ui->lastPhotoCaption->style()->unpolish(m_ui->lastPhotoCaption);
    m_ui->lastPhotoCaption->style()->polish(m_ui->lastPhotoCaption);
}
