#pragma once

#include <QObject>

class QSocketNotifier;

/// Turns SIGTERM, SIGINT and SIGHUP into terminationRequested on the main thread, where the relay ends in
/// order: queued work (preference flushes, report lines, print jobs) ends before the process does. Without
/// a receiver the event loop is left at once. One per process; main thread.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    /// A termination signal arrived; `count` is how many have arrived so far.
    void terminationRequested(int signal, int count);

private:
    QSocketNotifier *m_notifier = nullptr;
    int m_count = 0;
};
