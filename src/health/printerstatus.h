#pragma once

#include "printerhealth.h"

#include <QString>

/// What a queue's health means for the prints sent to it.
enum class PrinterCondition
{
    /// Idle and taking prints.
    ready,
    /// Printing and taking prints.
    printing,
    /// Stopped by the printer: out of paper or ribbon, jammed, open, switched off...
    stoppedByPrinterError,
    /// Stopped by someone at the computer (cupsdisable, the print settings), with no error of the printer.
    pausedByOperator,
    /// Rejecting jobs (cupsreject).
    notAccepting,
    /// The scheduler has no queue of this name.
    queueMissing,
    /// The scheduler cannot be reached.
    unreachable,
    /// Not read yet.
    unknown,
};

/// What the operator and the capture app are told about a queue.
struct PrinterStatus
{
    PrinterCondition condition = PrinterCondition::unknown;
    /// A short sentence in the user's language ("The printer is out of paper."); empty when there is nothing
    /// to say. For a queue that prints, it may still name a trouble (a printer of a class that is out of
    /// paper).
    QString reason;
    /// Whether a print sent now will be printed without someone stepping in.
    bool canPrint = false;
    /// The same sentence as the capture apps hear it: in English whatever the operator's language (a message
    /// the printer itself left is passed on as it stands).
    QString appReason;

    bool stoppedByPrinterError() const { return condition == PrinterCondition::stoppedByPrinterError; }
    bool pausedByOperator() const { return condition == PrinterCondition::pausedByOperator; }

    friend bool operator==(const PrinterStatus &, const PrinterStatus &) = default;
};

/// Reads a queue's health: a pure function of the value, callable on any thread (the wording needs the
/// application's translators installed to come out in the user's language).
///
/// A stopped queue with printer-state-reasons beyond "paused", or with the message its backend left on a
/// queued job, was stopped by its printer; one with "paused" alone was paused by an operator. A class can
/// print while one of its members can.
PrinterStatus printerStatus(const PrinterHealth &health);

/// The words for the most telling of a printer's state reasons, or nothing when none of them is an error
/// of the printer (warnings and reports other than offline-report are not).
QString printerReasonText(const QStringList &stateReasons);
