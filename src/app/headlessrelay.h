#pragma once

#include <QObject>

#include <chrono>

class RelayCoordinator;
class QTimer;

/// The relay without a window (a box without a screen, or `--headless`): starts the coordinator, writes what
/// the window would show as log lines on standard error (framelight.app), and retries a failed start on its
/// own, since nobody is there to click Retry. Main thread.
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
    void logConfiguration() const;

    RelayCoordinator &m_coordinator;
    QTimer *m_retryTimer = nullptr;
};
