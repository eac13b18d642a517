/*
 * Checks how printerStatus turns a PrinterHealth snapshot into what people and apps are told: a
 * condition, a reason and whether a print goes through. Small builders make the snapshots by hand,
 * so no scheduler or printer is needed. One table test covers single queues, classes and queues
 * that could not be read. A second installs a marking translator to tell apart the text for the
 * operator and the text for the apps.
 */
#include "printerstatus.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// With the defaults this is a healthy queue: available, accepting, without reasons or message. A
// row therefore names only what differs from that. Fields without a parameter, such as
// messageFromPrinter, keep their own defaults and are set afterwards where a row needs them.
PrinterHealth queue(
    PrinterHealth::State state, QStringList reasons = {}, QString message = {}, bool accepting = true)
{
    PrinterHealth health;
    health.queue = QStringLiteral("booth");
    health.availability = PrinterHealth::Availability::available;
    health.state = state;
    health.stateReasons = std::move(reasons);
    health.stateMessage = std::move(message);
    health.acceptingJobs = accepting;
    return health;
}

// Sets no state, reasons or message, so the expected result has to follow from the availability
// alone.
PrinterHealth unavailable(PrinterHealth::Availability availability)
{
    PrinterHealth health;
    health.queue = QStringLiteral("booth");
    health.availability = availability;
    return health;
}

// The class itself is idle, accepting and without reasons, so any trouble in its status comes from
// the members.
PrinterHealth classOf(std::vector<PrinterHealth> members)
{
    PrinterHealth health = queue(PrinterHealth::State::idle);
    health.isClass = true;
    health.members = std::move(members);
    return health;
}

using State = PrinterHealth::State;
const auto stopped = State::stopped;
const auto idle = State::idle;

// One input with its expected results. An empty reason means that nothing is to be told, which the
// test checks as strictly as a text.
struct Row
{
    const char *name;
    PrinterHealth health;
    PrinterCondition condition;
    const char *reason;
    bool canPrint;
};

} // namespace

TEST(PrinterStatusTest, TellsConditionReasonAndWhetherAPrintGoesThrough)
{
    // Neighbouring rows differ in little, and that difference is the rule. "paused" alone is the
    // operator's pause, but beside "media-empty-error" the printer error wins. An open cover is
    // told before missing paper although it is listed second. A queue that is still processing
    // without paper keeps canPrint true and gives the reason as well. Warnings change neither
    // condition nor reason.
    const std::vector<Row> rows = {
        { "idle", queue(idle), PrinterCondition::ready, "", true },
        { "printing", queue(State::processing), PrinterCondition::printing, "", true },
        { "out of paper",
            queue(stopped, { "media-empty-error", "paused" }, "Printer reports media-empty-error"),
            PrinterCondition::stoppedByPrinterError, "The printer is out of paper.", false },
        { "paper needed", queue(stopped, { "media-needed" }), PrinterCondition::stoppedByPrinterError,
            "The printer is out of paper.", false },
        { "out of ribbon", queue(stopped, { "marker-supply-empty-error", "paused" }),
            PrinterCondition::stoppedByPrinterError, "The printer is out of ribbon or ink.", false },
        { "jam", queue(stopped, { "media-jam-error" }), PrinterCondition::stoppedByPrinterError,
            "The paper is jammed in the printer.", false },
        { "door open", queue(stopped, { "door-open-error" }), PrinterCondition::stoppedByPrinterError,
            "The printer's cover is open.", false },
        { "switched off", queue(stopped, { "offline-report", "paused" }),
            PrinterCondition::stoppedByPrinterError, "The printer is not connected.", false },
        { "not answering", queue(stopped, { "connecting-to-device" }),
            PrinterCondition::stoppedByPrinterError, "The printer is not connected.", false },
        { "open cover wins over paper", queue(stopped, { "media-empty-error", "door-open-error" }),
            PrinterCondition::stoppedByPrinterError, "The printer's cover is open.", false },
        { "unknown error with the printer's words",
            queue(stopped, { "com.dnp.head-hot-error" }, "Head too hot"),
            PrinterCondition::stoppedByPrinterError, "Head too hot", false },
        { "unknown error without words", queue(stopped, { "fuser-over-temp-error" }),
            PrinterCondition::stoppedByPrinterError, "The printer reports a problem.", false },
        { "operator's pause", queue(stopped, { "paused" }, "Paused"), PrinterCondition::pausedByOperator,
            "The printer was paused by the operator.", false },
        { "operator's pause with a note", queue(stopped, { "paused" }, "Back after lunch"),
            PrinterCondition::pausedByOperator, "The printer was paused by the operator.", false },
        { "stopped by the backend with only its message left",
            [] {
                // Built in a lambda called on the spot, because queue() has no parameter for the
                // flag set next.
                PrinterHealth health = queue(stopped, { "paused" }, "Printer not responding");
                // State and reasons are those of an operator's pause; this flag makes it a printer
                // error and lets the message through as the reason. Without it, as in the row with
                // the note "Back after lunch", the message is not shown.
                health.messageFromPrinter = true;
                return health;
            }(),
            PrinterCondition::stoppedByPrinterError, "Printer not responding", false },
        { "operator's pause with a low-ribbon warning",
            queue(stopped, { "paused", "marker-supply-low-warning" }), PrinterCondition::pausedByOperator,
            "The printer was paused by the operator.", false },
        { "rejecting", queue(idle, {}, {}, false), PrinterCondition::notAccepting,
            "The printer is not accepting prints.", false },
        { "printing on although the paper ran out (retry policy)",
            queue(State::processing, { "media-empty-error" }), PrinterCondition::printing,
            "The printer is out of paper.", true },
        { "warnings are no trouble",
            queue(idle, { "marker-supply-low-warning", "cups-insecure-filter-warning" }),
            PrinterCondition::ready, "", true },
        { "scheduler away", unavailable(PrinterHealth::Availability::schedulerUnreachable),
            PrinterCondition::unreachable, "The printing system of this computer does not answer.", false },
        { "queue removed", unavailable(PrinterHealth::Availability::queueMissing),
            PrinterCondition::queueMissing, "The printer is not set up on this computer.", false },
        { "not read yet", unavailable(PrinterHealth::Availability::unknown), PrinterCondition::unknown, "",
            false },
        { "class with one printer out of paper",
            classOf({ queue(stopped, { "media-empty-error" }), queue(idle) }), PrinterCondition::ready,
            "The printer is out of paper.", true },
        { "class with every printer stopped",
            classOf({ queue(stopped, { "media-empty-error" }), queue(stopped, { "media-jam-error" }) }),
            PrinterCondition::stoppedByPrinterError, "The printer is out of paper.", false },
        { "class paused itself",
            [] {
                PrinterHealth health = classOf({ queue(idle) });
                // classOf() left the class idle, so its own stop is set here. Its one member is
                // idle and could print, yet the class's own pause decides.
                health.state = stopped;
                health.stateReasons = QStringList { QStringLiteral("paused") };
                return health;
            }(),
            PrinterCondition::pausedByOperator, "The printer was paused by the operator.", false },
        { "class whose printers are paused",
            classOf({ queue(stopped, { "paused" }), queue(stopped, { "paused" }) }),
            PrinterCondition::pausedByOperator, "The printer was paused by the operator.", false },
    };
    for (const Row &row : rows) {
        // Adds the row's name to each failure, since the checks below are the same lines for every
        // row.
        SCOPED_TRACE(row.name);
        const PrinterStatus status = printerStatus(row.health);
        EXPECT_EQ(status.condition, row.condition);
        // Compared as UTF-8 text, so a failure prints both sentences in readable form.
        EXPECT_EQ(status.reason.toStdString(), row.reason);
        EXPECT_EQ(status.canPrint, row.canPrint);
        // The two shorthand methods must agree with the condition in every row, also where they
        // have to be false.
        EXPECT_EQ(status.stoppedByPrinterError(), row.condition == PrinterCondition::stoppedByPrinterError);
        EXPECT_EQ(status.pausedByOperator(), row.condition == PrinterCondition::pausedByOperator);
    }
}

namespace {

/// Marks every text of one context, as a translation into the operator's language would change it.
class MarkingTranslator : public QTranslator
{
public:
    // "The printer is out of paper." comes back as «The printer is out of paper.», so a text that
    // went through translation can be recognised. For other contexts a null string tells Qt that
    // there is no translation here, and it falls back to the source text.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        return qstrcmp(context, "PrinterStatus") == 0 ? QStringLiteral("«%1»").arg(QLatin1String(sourceText))
                                                      : QString();
    }
    // No translation file is loaded, so the base class would report itself as empty although this
    // one does supply texts.
    bool isEmpty() const override { return false; }
};

} // namespace

// The operator reads the relay's own sentences in their language; the apps hear them in English, and a
// printer's own message as it stands, whatever the operator's language.
TEST(PrinterStatusTest, AppsHearTheReasonInEnglishWhateverTheOperatorsLanguage)
{
    MarkingTranslator translator;
    // Has to be in place before printerStatus is called in the loop, or the operator's text would
    // come out unmarked.
    QCoreApplication::installTranslator(&translator);
    // The same health with both texts expected from it: marked for the operator where the sentence
    // is the relay's own, and unmarked for the apps.
    struct Case
    {
        const char *name;
        PrinterHealth health;
        const char *operatorReason;
        const char *appReason;
    };
    // The printer's own message is the one row without marks on either side: "Ribbon ID mismatch"
    // is passed on and not looked up. The class row shows that a reason taken from a member is
    // translated like a queue's own.
    const std::vector<Case> cases = {
        { "out of paper", queue(stopped, { "media-empty-error" }), "«The printer is out of paper.»",
            "The printer is out of paper." },
        { "paused", queue(stopped, { "paused" }), "«The printer was paused by the operator.»",
            "The printer was paused by the operator." },
        { "the printer's own message", queue(stopped, { "other-error" }, "Ribbon ID mismatch"),
            "Ribbon ID mismatch", "Ribbon ID mismatch" },
        { "a class's printer out of paper", classOf({ queue(stopped, { "media-empty-error" }), queue(idle) }),
            "«The printer is out of paper.»", "The printer is out of paper." },
        { "scheduler away", unavailable(PrinterHealth::Availability::schedulerUnreachable),
            "«The printing system of this computer does not answer.»",
            "The printing system of this computer does not answer." },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A single call yields both texts, so the app's English one must come out while the
        // translator is active.
        const PrinterStatus status = printerStatus(c.health);
        EXPECT_EQ(status.reason.toStdString(), c.operatorReason);
        EXPECT_EQ(status.appReason.toStdString(), c.appReason);
    }
    // The application outlives this test, and later ones expect the plain English sentences.
    QCoreApplication::removeTranslator(&translator);
}
