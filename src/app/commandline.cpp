#include "commandline.h"

#include "pagesetup.h"
#include "printer.h"
#include "relaycoordinator.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CommandLine", text);
}

} // namespace

CommandLine::Parsed CommandLine::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    //: Command line help: what the program does
    parser.setApplicationDescription(
        tr("Prints the photos that photo-booth capture apps send over the network "
           "or by USB on the printers chosen for each kind of print."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    //: Command line help of --name; NAME is the value's placeholder
    const QCommandLineOption name(QStringLiteral("name"),
        tr("Shows the relay to capture apps under NAME (kept for later launches)."), tr("NAME"));
    //: Command line help of --standard-printer; QUEUE is the value's placeholder
    const QCommandLineOption standardPrinter(QStringLiteral("standard-printer"),
        tr("Prints standard prints on the print queue QUEUE (kept for later launches)."), tr("QUEUE"));
    //: Command line help of --strip-printer; QUEUE is the value's placeholder
    const QCommandLineOption stripPrinter(QStringLiteral("strip-printer"),
        tr("Prints photo strips on the print queue QUEUE (kept for later launches)."), tr("QUEUE"));
    //: Command line help of --headless
    const QCommandLineOption headless(QStringLiteral("headless"),
        tr("Runs without a window; status and errors go to standard error. The default without a display."));
    parser.addOptions({ name, standardPrinter, stripPrinter, headless });

    Parsed parsed;
    if (!parser.parse(arguments)) {
        parsed.action = Action::usageError;
        //: Command line: the parser's error, then how to get help
        parsed.text = tr("%1\nTry '%2 --help' for the options.")
                          .arg(parser.errorText(), QCoreApplication::applicationName());
        return parsed;
    }
    if (parser.isSet(help)) {
        parsed.action = Action::show;
        // Without an application object yet, the parser cannot know the program's name and writes a
        // placeholder in its place.
        parsed.text = parser.helpText().replace(
            QLatin1String("<executable_name>"), QCoreApplication::applicationName());
        return parsed;
    }
    if (parser.isSet(version)) {
        parsed.action = Action::show;
        parsed.text = QStringLiteral("%1 %2\n").arg(
            QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
        return parsed;
    }
    if (!parser.positionalArguments().isEmpty()) {
        parsed.action = Action::usageError;
        //: Command line: arguments that are not options
        parsed.text = tr("Unexpected argument: %1\nTry '%2 --help' for the options.")
                          .arg(parser.positionalArguments().first(), QCoreApplication::applicationName());
        return parsed;
    }
    for (const QCommandLineOption &option : { name, standardPrinter, stripPrinter }) {
        if (parser.values(option).size() > 1) {
            parsed.action = Action::usageError;
            //: Command line: an option given twice
            parsed.text = tr("--%1 is given more than once.").arg(option.names().first());
            return parsed;
        }
    }
    parsed.headless = parser.isSet(headless);
    if (parser.isSet(name)) {
        parsed.name = parser.value(name);
        if (const std::optional<QString> problem = RelayCoordinator::serverNameProblem(*parsed.name)) {
            parsed.action = Action::usageError;
            //: Command line: the name given with --name cannot be published; %1 says why
            parsed.text = tr("--name: %1").arg(*problem);
            return parsed;
        }
    }
    if (parser.isSet(standardPrinter)) {
        parsed.printers.emplace_back(PrintType::standard, parser.value(standardPrinter));
    }
    if (parser.isSet(stripPrinter)) {
        parsed.printers.emplace_back(PrintType::strip, parser.value(stripPrinter));
    }
    return parsed;
}

std::optional<QString> CommandLine::apply(const Parsed &parsed, RelayCoordinator &coordinator,
    const std::function<QStringList()> &availableQueuesOf)
{
    const QStringList availableQueues = parsed.printers.empty() ? QStringList() : availableQueuesOf();
    for (const auto &[type, queue] : parsed.printers) {
        if (!availableQueues.contains(queue)) {
            const QString known = availableQueues.isEmpty()
                //: Command line: the list of print queues when there is none
                ? tr("there are no print queues on this computer")
                //: Command line: the list of print queues that exist
                : tr("the print queues are: %1").arg(availableQueues.join(QStringLiteral(", ")));
            //: Command line: a queue given with --standard-printer or --strip-printer does not exist
            return tr("There is no print queue \"%1\"; %2. Nothing was changed.").arg(queue, known);
        }
    }

    if (!parsed.printers.empty()) {
        // The kinds' current setups, which the new printers change.
        coordinator.loadPreferences();
    }
    for (const auto &[type, queue] : parsed.printers) {
        // As the print dialog does: the kind's setup on that queue, with the paper the queue's driver prints
        // on (the kind's own when the queue stays, else the queue's default).
        coordinator.configurePrinter(type, PageSetup::onQueue(coordinator.printer().printInfo(type), queue));
    }
    if (parsed.name) {
        coordinator.rename(*parsed.name);
    }
    return std::nullopt;
}
