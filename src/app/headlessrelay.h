#pragma once

#include "photoprinters.h"

#include <QObject>

#include <chrono>
#include <memory>

class RelayCoordinator;
class QTimer;

/// The relay without a window (a box without a screen, or `--headless`): starts the coordinator, writes what
/// the window would show as log lines on standard error (framelight.app), and retries a failed start on its
/// own, since nobody is there to click Retry. While a kind of print has no printer chosen, the log says so,
/// names the photo printers there are and the option that chooses one. Main thread.
class HeadlessRelay : public QObject
{
    Q_OBJECT

public:
    /// How long after a failed start the next attempt is made.
    static constexpr std::chrono::seconds kRetryDelay { 5 };

    explicit HeadlessRelay(RelayCoordinator &coordinator, QObject *parent = nullptr);

    /// Starts the coordinator's services.
    void start();

private:
    /// Where each kind's prints go, and for a kind without a printer chosen, how to choose one.
    void logConfiguration();
    /// Names the photo printers the print system knows, asked off the main thread, once.
    void logPhotoPrinters();

    RelayCoordinator &m_coordinator;
    QTimer *m_retryTimer = nullptr;
    bool m_photoPrintersListed = false;
    PhotoPrinterListing m_photoPrinterListing;
};
