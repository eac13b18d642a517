#pragma once

#include "printtype.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class RelayCoordinator;

/// The relay's command line: what a box without a screen needs to be set up and run. Read before the
/// application object exists (so that `--help` and `--version` need no display); applied to the coordinator
/// before its services start, exactly as the operator's dialogs apply the same settings.
class CommandLine
{
public:
    enum class Action
    {
        run,
        /// Print `text` on standard output and exit 0 (--help, --version).
        show,
        /// Print `text` on standard error and exit 2.
        usageError,
    };

    /// The exit status of a usage error, or of settings that cannot be applied.
    static constexpr int kUsageErrorStatus = 2;

    struct Parsed
    {
        Action action = Action::run;
        QString text;
        bool headless = false;
        std::optional<QString> name;
        /// The queues asked for, by the kind whose setup they change (standard, strip).
        std::vector<std::pair<PrintType, QString>> printers;
    };

    /// `arguments` includes the program name first, as in argv.
    static Parsed parse(const QStringList &arguments);

    /// Applies the name and the printers of `parsed`. Every queue is checked against `availableQueues()`
    /// first (asked only when a queue is given); when one is not there, nothing is changed and the error
    /// names it and lists the queues there are. Without printers given, the print system is not asked
    /// anything.
    static std::optional<QString> apply(const Parsed &parsed, RelayCoordinator &coordinator,
        const std::function<QStringList()> &availableQueues);
};
