#include "printerstatus.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

/// The keyword without its severity suffix, and the suffix.
std::pair<QString, QString> splitReason(const QString &reason)
{
    for (const char *suffix : { "-error", "-warning", "-report" }) {
        const QLatin1String s(suffix);
        if (reason.endsWith(s)) {
            return { reason.chopped(s.size()), s };
        }
    }
    return { reason, QString() };
}

bool isOffline(const QString &keyword)
{
    return keyword == QLatin1String("offline") || keyword == QLatin1String("connecting-to-device")
        || keyword == QLatin1String("shutdown") || keyword == QLatin1String("timed-out");
}

/// Reasons that say something is wrong with the printer. "paused" is the queue's, not the printer's; the
/// scheduler's own "cups-..." keywords and warnings and reports are information, except the backends'
/// offline-report, their way of saying the printer does not answer.
QStringList errorReasons(const QStringList &reasons)
{
    QStringList errors;
    for (const QString &reason : reasons) {
        const auto [keyword, suffix] = splitReason(reason);
        if (keyword == QLatin1String("none") || keyword == QLatin1String("paused")
            || keyword.startsWith(QLatin1String("cups-"))
            || keyword.startsWith(QLatin1String("com.apple."))) {
            continue;
        }
        if (suffix == QLatin1String("-warning")
            || (suffix == QLatin1String("-report") && !isOffline(keyword))) {
            continue;
        }
        errors.append(reason);
    }
    return errors;
}

/// A sentence of the relay's own, for the operator in their language and for the apps in English.
struct Words
{
    QString forOperator;
    QString forApps;

    bool isEmpty() const { return forApps.isEmpty(); }
};

Words said(const char *text)
{
    return { QCoreApplication::translate("PrinterStatus", text), QString::fromLatin1(text) };
}

/// Words that came from the printer or its driver: passed on as they stand.
Words verbatim(const QString &text)
{
    return { text, text };
}

PrinterStatus status(PrinterCondition condition, const Words &words, bool canPrint)
{
    return { condition, words.forOperator, canPrint, words.forApps };
}

Words reasonWords(const QStringList &stateReasons);

PrinterStatus statusOfQueue(const PrinterHealth &health)
{
    switch (health.availability) {
    case PrinterHealth::Availability::unknown:
        return status(PrinterCondition::unknown, Words(), false);
    case PrinterHealth::Availability::schedulerUnreachable:
        //: The print system (CUPS) of this computer is not running or does not answer.
        return status(PrinterCondition::unreachable,
            said(QT_TRANSLATE_NOOP("PrinterStatus", "The printing system of this computer does not answer.")),
            false);
    case PrinterHealth::Availability::queueMissing:
        //: The printer chosen for these prints was removed from this computer.
        return status(PrinterCondition::queueMissing,
            said(QT_TRANSLATE_NOOP("PrinterStatus", "The printer is not set up on this computer.")), false);
    case PrinterHealth::Availability::available:
        break;
    }

    const QStringList errors = errorReasons(health.stateReasons);
    Words printerWords = reasonWords(errors);
    if (printerWords.isEmpty() && !errors.isEmpty()) {
        printerWords = health.stateMessage.isEmpty()
            //: The printer reported a problem the relay has no words of its own for.
            ? said(QT_TRANSLATE_NOOP("PrinterStatus", "The printer reports a problem."))
            : verbatim(health.stateMessage);
    }

    if (health.state == PrinterHealth::State::stopped) {
        if (!errors.isEmpty()) {
            return status(PrinterCondition::stoppedByPrinterError, printerWords, false);
        }
        // Backends may stop the queue with no reason left standing (the scheduler drops offline-report once
        // the job has ended); their message on the queued job still tells it apart from an operator's pause.
        if (health.messageFromPrinter && !health.stateMessage.isEmpty()) {
            return status(PrinterCondition::stoppedByPrinterError, verbatim(health.stateMessage), false);
        }
        //: Someone at the computer paused the printer's queue.
        return status(PrinterCondition::pausedByOperator,
            said(QT_TRANSLATE_NOOP("PrinterStatus", "The printer was paused by the operator.")), false);
    }
    if (!health.acceptingJobs) {
        //: The printer's queue was set to reject new prints.
        return status(PrinterCondition::notAccepting,
            said(QT_TRANSLATE_NOOP("PrinterStatus", "The printer is not accepting prints.")), false);
    }
    const PrinterCondition running = health.state == PrinterHealth::State::processing
        ? PrinterCondition::printing
        : PrinterCondition::ready;
    return status(running, printerWords, true);
}

} // namespace

namespace {

Words reasonWords(const QStringList &stateReasons)
{
    const QStringList errors = errorReasons(stateReasons);
    const auto has = [&](std::initializer_list<const char *> keywords) {
        return std::any_of(errors.begin(), errors.end(), [&](const QString &reason) {
            const QString keyword = splitReason(reason).first;
            return std::any_of(
                keywords.begin(), keywords.end(), [&](const char *k) { return keyword == QLatin1String(k); });
        });
    };
    // The order says which words win when a printer reports several troubles at once: the one the operator
    // must fix first.
    if (has({ "offline", "connecting-to-device", "shutdown", "timed-out" })) {
        //: The printer is switched off, unplugged or does not answer.
        return said(QT_TRANSLATE_NOOP("PrinterStatus", "The printer is not connected."));
    }
    if (has({ "door-open", "cover-open", "interlock-open" })) {
        return said(QT_TRANSLATE_NOOP("PrinterStatus", "The printer's cover is open."));
    }
    if (has({ "media-jam" })) {
        return said(QT_TRANSLATE_NOOP("PrinterStatus", "The paper is jammed in the printer."));
    }
    if (has({ "media-empty", "media-needed", "input-tray-missing" })) {
        return said(QT_TRANSLATE_NOOP("PrinterStatus", "The printer is out of paper."));
    }
    if (has({ "marker-supply-empty", "toner-empty", "marker-supply-missing" })) {
        //: Dye-sublimation printers use a ribbon, others ink or toner.
        return said(QT_TRANSLATE_NOOP("PrinterStatus", "The printer is out of ribbon or ink."));
    }
    return Words();
}

} // namespace

QString printerReasonText(const QStringList &stateReasons)
{
    return reasonWords(stateReasons).forOperator;
}

PrinterStatus printerStatus(const PrinterHealth &health)
{
    PrinterStatus own = statusOfQueue(health);
    if (!health.isClass || !health.isAvailable() || health.members.empty()) {
        return own;
    }
    if (own.condition == PrinterCondition::pausedByOperator || own.condition == PrinterCondition::notAccepting
        || own.condition == PrinterCondition::stoppedByPrinterError) {
        return own;
    }
    // The class prints while one of its printers can; when none can, the first one's trouble is the class's.
    std::vector<PrinterStatus> members;
    for (const PrinterHealth &member : health.members) {
        members.push_back(statusOfQueue(member));
    }
    const auto printing = std::find_if(
        members.begin(), members.end(), [](const PrinterStatus &status) { return status.canPrint; });
    if (printing == members.end()) {
        PrinterStatus none = members.front();
        none.canPrint = false;
        return none;
    }
    if (own.reason.isEmpty()) {
        const auto troubled = std::find_if(members.begin(), members.end(),
            [](const PrinterStatus &status) { return !status.canPrint && !status.reason.isEmpty(); });
        if (troubled != members.end()) {
            own.reason = troubled->reason;
            own.appReason = troubled->appReason;
        }
    }
    return own;
}
