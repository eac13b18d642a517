#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <vector>

/// One marker (ribbon, ink, toner) of a printer as the scheduler reports it: marker-names, marker-colors,
/// marker-types and marker-levels (percent; -1 unknown, -2 unavailable, -3 some left, as IPP says).
struct PrinterMarker
{
    QString name;
    QString color;
    QString type;
    int level = -1;

    friend bool operator==(const PrinterMarker &, const PrinterMarker &) = default;
};

/// The relay's own jobs on a queue (the jobs of the user it runs as), counted by job state.
struct PrinterJobCounts
{
    int pending = 0;
    int held = 0;
    int processing = 0;
    /// Stopped by the scheduler or the printer.
    int stopped = 0;
    int completed = 0;
    /// The ids of the completed jobs the scheduler still keeps, in ascending order.
    std::vector<int> completedIds;
    int cancelled = 0;
    int aborted = 0;

    friend bool operator==(const PrinterJobCounts &, const PrinterJobCounts &) = default;
};

/// What the scheduler says about one queue (a printer or a class) at one moment. A value: copies travel
/// between threads freely.
struct PrinterHealth
{
    /// Whether the facts below could be read at all.
    enum class Availability
    {
        /// Not read yet.
        unknown,
        available,
        /// The scheduler answers but has no queue of this name.
        queueMissing,
        /// The scheduler cannot be reached (not running, restarting, or refusing the connection).
        schedulerUnreachable,
    };
    /// printer-state.
    enum class State
    {
        idle,
        processing,
        stopped
    };

    QString queue;
    Availability availability = Availability::unknown;
    State state = State::idle;
    /// printer-state-reasons, without "none".
    QStringList stateReasons;
    QString stateMessage;
    /// Whether the message is the one the printer's backend gave for a job still queued there: a backend that
    /// stopped the queue leaves its message on the job it gave back, an operator's pause does not.
    bool messageFromPrinter = false;
    bool acceptingJobs = false;
    bool isClass = false;
    std::vector<PrinterMarker> markers;
    PrinterJobCounts jobs;
    /// The members of a class, each read as a queue of its own (never classes themselves); empty for a
    /// printer.
    std::vector<PrinterHealth> members;

    bool isAvailable() const { return availability == Availability::available; }

    friend bool operator==(const PrinterHealth &, const PrinterHealth &) = default;
};

Q_DECLARE_METATYPE(PrinterHealth)
