#pragma once

#include "printinfo.h"

#include <QPageSize>
#include <QString>

#include <optional>

/// Where a kind of print goes once the operator (in the print dialog), the command line or the headless
/// service says which queue it prints on: one answer for all of them, so that the window, the settings file
/// and the driver agree on the paper.
///
/// Asks the scheduler (the queue's driver, read through QueueDriver and cached for a few seconds); any
/// thread.
class PageSetup
{
public:
    /// `current` printing on the queue `queue`, spooled. The paper is the driver's own paper, named as the
    /// driver names it ("4x6", "2x6*2") with its name for the driver (PrintInfo::mediaName):
    /// - `paper` when given (a paper of the print dialog, whose key is the driver's name for its own papers;
    ///   else the driver's paper of that size);
    /// - else, on the queue `current` already prints on, the driver's paper for `current`'s paper;
    /// - else (another queue) the queue's default paper, as the driver would choose it.
    /// A queue without a driver that names papers (a raw queue) keeps `paper` or `current`'s paper, with no
    /// driver's name for it; so does every queue when the scheduler cannot be asked. Margins, orientation,
    /// flags and attributes stay `current`'s.
    static PrintInfo onQueue(
        const PrintInfo &current, const QString &queue, const std::optional<QPageSize> &paper = std::nullopt);
};
