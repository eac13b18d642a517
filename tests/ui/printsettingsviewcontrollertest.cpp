#include "printsettingsviewcontroller.h"
#include "dialoganswers.h"
#include "printinfo.h"
#include "viewcontrollerfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Points in a millimetre: the panel shows millimetres where the locale is metric (the C locale of the tests
// included) and stores points.
constexpr double kMillimetre = 72.0 / 25.4;

using Items = QList<PrintSettingsViewController::SummaryItem>;

Items summary(const QString &transpose, const QString &singleStrip)
{
    return { { QStringLiteral("Transpose Orientation"), transpose },
        { QStringLiteral("Single Strip Mode"), singleStrip } };
}

// A panel on a print info, shown as the print dialog shows it.
struct Panel
{
    PrintInfo printInfo;
    PrintSettingsViewController panel;
    int beeps = 0;

    explicit Panel(PrintInfo info = PrintInfo())
        : printInfo(std::move(info))
    {
        panel.setRepresentedObject(&printInfo);
        for (const auto &delegate : panel.marginDelegates()) {
            delegate->setBeep([this] { ++beeps; });
        }
        panel.show();
    }
};

/// Replaces the field's text by typing `text` key by key, then Return.
void typeText(QLineEdit *field, const QString &text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace

TEST(PrintSettingsViewController, WithoutTheFlagsBothCheckboxesStartOff)
{
    PrintInfo info;
    info.setAttribute(PrintInfo::transposeOrientationKey, QStringLiteral("true")); // not a boolean
    Panel fixture(info);
    EXPECT_FALSE(fixture.panel.transposeOrientationButton()->isChecked());
    EXPECT_FALSE(fixture.panel.singleStripButton()->isChecked());
    EXPECT_EQ(fixture.panel.localizedSummaryItems(), summary(QStringLiteral("Off"), QStringLiteral("Off")));
}

TEST(PrintSettingsViewController, CheckboxesShowAndWriteTheFlags)
{
    PrintInfo info;
    info.setTransposeOrientation(true);
    Panel fixture(info);
    EXPECT_TRUE(fixture.panel.transposeOrientationButton()->isChecked());
    EXPECT_FALSE(fixture.panel.singleStripButton()->isChecked());

    fixture.panel.singleStripButton()->click();
    EXPECT_EQ(fixture.printInfo.attribute(PrintInfo::singleStripModeKey), QVariant(true));
    EXPECT_EQ(fixture.panel.localizedSummaryItems(), summary(QStringLiteral("On"), QStringLiteral("On")));

    fixture.panel.transposeOrientationButton()->click();
    EXPECT_EQ(fixture.printInfo.attribute(PrintInfo::transposeOrientationKey), QVariant(false));
    EXPECT_EQ(fixture.panel.localizedSummaryItems(), summary(QStringLiteral("Off"), QStringLiteral("On")));

    // A checkbox in the mixed state counts as off.
    fixture.panel.singleStripButton()->setTristate(true);
    fixture.panel.singleStripButton()->setCheckState(Qt::PartiallyChecked);
    fixture.panel.toggleSingleStripMode(fixture.panel.singleStripButton());
    EXPECT_FALSE(fixture.printInfo.singleStripMode());
}

TEST(PrintSettingsViewController, WithoutSingleStripModeTheOptionIsGoneButStillSummed)
{
    Panel fixture;
    QWidget *container = fixture.panel.singleStripContainer();
    EXPECT_GE(fixture.panel.checkboxStackView()->layout()->indexOf(container), 0);
    EXPECT_TRUE(container->isVisible());

    fixture.panel.setSingleStripModeEnabled(false);
    EXPECT_EQ(fixture.panel.checkboxStackView()->layout()->indexOf(container), -1);
    EXPECT_FALSE(container->isVisible());
    EXPECT_EQ(fixture.panel.localizedSummaryItems(), summary(QStringLiteral("Off"), QStringLiteral("Off")));

    // The option does not come back for this panel.
    fixture.panel.hide();
    fixture.panel.show();
    EXPECT_FALSE(container->isVisible());
}

TEST(PrintSettingsViewController, MarginEntriesAreWrittenWhenEditingEndsAndLettersAreRefused)
{
    struct Row
    {
        const char *typed;
        double expectedTopMillimetres;
        bool beeped;
    };
    // On A4 (297 mm high): numbers the paper has no room for are refused (see the table of refusals).
    const Row rows[] = {
        { "12.5", 12.5, false },
        { "abc", 7, true },
        { "1x", 1, true },
        { "-3", 7, false },
        { "1e2", 100, false },
        { "1e3", 7, false },
        { "0", 0, false },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed);
        PrintInfo info;
        info.setTopMargin(7 * kMillimetre);
        info.setLeftMargin(5);
        Panel fixture(info);
        QLineEdit *field = fixture.panel.topMarginField();
        EXPECT_EQ(field->text(), QStringLiteral("7"));
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QString::fromLatin1(row.typed));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_NEAR(fixture.printInfo.topMargin(), row.expectedTopMillimetres * kMillimetre, 1e-9);
        EXPECT_EQ(fixture.beeps > 0, row.beeped);
        EXPECT_DOUBLE_EQ(fixture.printInfo.leftMargin(), 5);
        EXPECT_EQ(fixture.printInfo.bottomMargin(), 0);
    }
}

TEST(PrintSettingsViewController, EachMarginFieldWritesItsOwnSide)
{
    Panel fixture;
    const std::pair<QLineEdit *, double (PrintInfo::*)() const> sides[] = {
        { fixture.panel.topMarginField(), &PrintInfo::topMargin },
        { fixture.panel.bottomMarginField(), &PrintInfo::bottomMargin },
        { fixture.panel.leftMarginField(), &PrintInfo::leftMargin },
        { fixture.panel.rightMarginField(), &PrintInfo::rightMargin },
    };
    double value = 1;
    for (const auto &[field, read] : sides) {
        field->selectAll();
        QTest::keyClicks(field, QString::number(value));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_DOUBLE_EQ((fixture.printInfo.*read)(), value * kMillimetre)
            << field->objectName().toStdString();
        value += 1;
    }
    ASSERT_EQ(fixture.panel.marginDelegates().size(), 4u);
}

TEST(PrintSettingsViewController, FieldsFollowANewPrintInfoAndNothingIsWrittenWithoutOne)
{
    Panel fixture;
    PrintInfo other;
    other.setTopMargin(18 * kMillimetre);
    other.setBottomMargin(36 * kMillimetre);
    other.setLeftMargin(9 * kMillimetre);
    other.setRightMargin(4.5 * kMillimetre);
    fixture.panel.setRepresentedObject(&other);
    EXPECT_EQ(fixture.panel.topMarginField()->text(), QStringLiteral("18"));
    EXPECT_EQ(fixture.panel.bottomMarginField()->text(), QStringLiteral("36"));
    EXPECT_EQ(fixture.panel.leftMarginField()->text(), QStringLiteral("9"));
    EXPECT_EQ(fixture.panel.rightMarginField()->text(), QStringLiteral("4.5"));

    fixture.panel.setRepresentedObject(nullptr);
    EXPECT_EQ(fixture.panel.topMarginField()->text(), QStringLiteral("0"));
    EXPECT_FALSE(fixture.panel.transposeOrientation());
    EXPECT_EQ(fixture.panel.rightMargin(), 0);
    fixture.panel.setTransposeOrientation(true);
    fixture.panel.setTopMargin(3);
    EXPECT_FALSE(fixture.panel.transposeOrientation());
    EXPECT_EQ(fixture.panel.topMargin(), 0);
    EXPECT_EQ(other.topMargin(), 18 * kMillimetre);
    EXPECT_FALSE(other.transposeOrientation());
}

// The operator types margins as their locale writes numbers, in the unit it measures in, and the print info
// keeps points as it always has. What the locale cannot read is refused (the beep), never read as another
// number: the point typed for a decimal in a comma locale is taken as the decimal it was meant to be, a
// group separator is not a decimal.
TEST(PrintSettingsViewController, MarginsAreReadAndShownInTheOperatorsLocaleAndUnit)
{
    struct Row
    {
        const char *locale;
        const char *typed;
        std::optional<double> expectedPoints; // nothing: refused, the stored margin unchanged
        const char *shownAfter; // the field once accepted
        bool pasted = false;
    };
    const double kInch = 72;
    const Row rows[] = {
        { "de_DE", "7,5", 7.5 * kMillimetre, "7,5" },
        { "de_DE", "7.5", 7.5 * kMillimetre, "7,5" },
        { "de_DE", "0,25", 0.25 * kMillimetre, "0,25" },
        { "de_DE", "1.000", std::nullopt, "", true },
        { "de_DE", "1.000,5", std::nullopt, "", true },
        { "de_DE", "abc", std::nullopt, "", true },
        { "fr_FR", "12,5", 12.5 * kMillimetre, "12,5" },
        { "en_US", "0.25", 0.25 * kInch, "0.25" },
        { "en_US", "0,25", 0.25 * kInch, "0.25" },
        { "en_US", "1,000", std::nullopt, "", true },
        { "C", "7.5", 7.5 * kMillimetre, "7.5" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.locale) + " " + row.typed);
        const QLocale locale(QString::fromLatin1(row.locale));
        const bool inches = locale.measurementSystem() != QLocale::MetricSystem;
        PrintInfo info;
        info.setTopMargin(2 * (inches ? 1 / 25.4 * kInch : kMillimetre));
        Panel fixture(info);
        fixture.panel.setLocale(locale);
        QLineEdit *field = fixture.panel.topMarginField();
        EXPECT_EQ(fixture.panel.marginUnit(),
            inches ? PrintSettingsViewController::MarginUnit::inches
                   : PrintSettingsViewController::MarginUnit::millimetres);
        EXPECT_TRUE(field->accessibleName().endsWith(
            inches ? QStringLiteral("inches") : QStringLiteral("millimetres")))
            << field->accessibleName().toStdString();
        const QString shownBefore = field->text();
        EXPECT_EQ(shownBefore, inches ? QStringLiteral("0.0787") : QStringLiteral("2"));

        if (row.pasted) {
            field->selectAll();
            field->insert(QString::fromUtf8(row.typed));
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            typeText(field, QString::fromUtf8(row.typed));
        }
        if (row.expectedPoints) {
            EXPECT_NEAR(fixture.printInfo.topMargin(), *row.expectedPoints, 1e-9);
            EXPECT_EQ(fixture.beeps, 0);
        } else {
            EXPECT_DOUBLE_EQ(fixture.printInfo.topMargin(), info.topMargin());
            EXPECT_GT(fixture.beeps, 0);
        }
        EXPECT_EQ(field->text(), row.expectedPoints ? QString::fromUtf8(row.shownAfter) : shownBefore);
    }
}

// Showing a margin rounds it to what the unit needs; leaving the field untouched must not store the rounded
// value over the exact one (a setup saved in points keeps its points).
TEST(PrintSettingsViewController, LeavingAMarginAsShownKeepsItsExactPoints)
{
    PrintInfo info;
    info.setTopMargin(21); // 7.40833… mm, shown as 7.408
    Panel fixture(info);
    QLineEdit *field = fixture.panel.topMarginField();
    EXPECT_EQ(field->text(), QStringLiteral("7.408"));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    Q_EMIT field->editingFinished();
    EXPECT_EQ(fixture.printInfo.topMargin(), 21);
}

// A margin the paper has no room for is refused at its field, with the reason, and is not written; the panel
// is not acceptable until it is corrected. 4 x 6 in portrait: 101.6 x 152.4 mm.
TEST(PrintSettingsViewController, MarginsThePaperHasNoRoomForAreRefusedWithTheReasonAtTheirField)
{
    using Side = PrintInfo::MarginSide;
    const QString height
        = QStringLiteral("Top and bottom margins together must be less than the paper's height, "
                         "152.4 mm.");
    const QString width
        = QStringLiteral("Left and right margins together must be less than the paper's width, "
                         "101.6 mm.");
    const QString negative = QStringLiteral("A margin cannot be less than 0.");
    struct Row
    {
        const char *name;
        Side side;
        const char *typed;
        /// The reason shown; empty when the entry is written.
        QString problem;
    };
    const Row rows[] = {
        // The operator's report: top -5 mm and bottom 999 mm on a 152 mm sheet.
        { "negative top", Side::top, "-5", negative },
        { "bottom past the sheet", Side::bottom, "999", height },
        { "bottom a hair past the rest of the sheet", Side::bottom, "142.5", height },
        { "bottom leaving a little", Side::bottom, "142.3", {} },
        { "negative zero is zero", Side::left, "-0", {} },
        { "right a hair past the rest of the width", Side::right, "96.7", width },
        { "right leaving a little", Side::right, "96.5", {} },
        { "a tiny negative left", Side::left, "-0.001", negative },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PrintInfo info;
        info.setPaper(QPageSize(QSizeF(4, 6), QPageSize::Inch, QStringLiteral("4x6"), QPageSize::ExactMatch));
        info.setTopMargin(10 * kMillimetre);
        info.setLeftMargin(5 * kMillimetre);
        Panel fixture(info);
        const std::array<QLineEdit *, 4> fields { fixture.panel.topMarginField(),
            fixture.panel.bottomMarginField(), fixture.panel.leftMarginField(),
            fixture.panel.rightMarginField() };
        QLineEdit *field = fields[size_t(row.side)];
        QSignalSpy acceptable(&fixture.panel, &PrintSettingsViewController::marginsAcceptableChanged);
        const qreal before = fixture.printInfo.margin(row.side);

        typeText(field, QString::fromLatin1(row.typed));

        auto *label = fixture.panel.findChild<QLabel *>(QStringLiteral("marginProblemLabel"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(fixture.panel.marginProblem(row.side), row.problem);
        if (row.problem.isEmpty()) {
            EXPECT_TRUE(fixture.panel.marginsAcceptable());
            EXPECT_TRUE(acceptable.isEmpty());
            EXPECT_NEAR(fixture.printInfo.margin(row.side),
                QString::fromLatin1(row.typed).toDouble() * kMillimetre, 1e-9);
            EXPECT_FALSE(label->isVisibleTo(&fixture.panel));
            continue;
        }
        // Not written, not changed: the entry stays as typed beside the reason.
        EXPECT_EQ(fixture.printInfo.margin(row.side), before);
        EXPECT_EQ(field->text(), QString::fromLatin1(row.typed));
        EXPECT_FALSE(fixture.panel.marginsAcceptable());
        ASSERT_EQ(acceptable.size(), 1);
        EXPECT_EQ(acceptable.front().front().toBool(), false);
        EXPECT_EQ(field->toolTip(), row.problem);
        EXPECT_TRUE(field->property("refused").toBool());
        EXPECT_TRUE(label->isVisibleTo(&fixture.panel));
        EXPECT_EQ(label->text(), row.problem);
        for (QLineEdit *other : fields) {
            if (other != field) {
                EXPECT_FALSE(other->property("refused").toBool());
            }
        }

        // Corrected, it is written and the panel can be taken again.
        typeText(field, QStringLiteral("3"));
        EXPECT_DOUBLE_EQ(fixture.printInfo.margin(row.side), 3 * kMillimetre);
        EXPECT_TRUE(fixture.panel.marginsAcceptable());
        EXPECT_EQ(acceptable.size(), 2);
        EXPECT_TRUE(fixture.panel.marginProblem(row.side).isEmpty());
        EXPECT_FALSE(label->isVisibleTo(&fixture.panel));
    }
}

// A print info whose margins do not fit its paper (another paper chosen under them) shows both margins of the
// pair refused at once, and lowering either one makes the pair fit.
TEST(PrintSettingsViewController, APrintInfoWhoseMarginsDoNotFitItsPaperIsRefusedAtOnce)
{
    PrintInfo info;
    info.setPaper(QPageSize(QSizeF(4, 6), QPageSize::Inch, QStringLiteral("4x6"), QPageSize::ExactMatch));
    info.setTopMargin(100 * kMillimetre);
    info.setBottomMargin(60 * kMillimetre);
    Panel fixture(info);
    EXPECT_FALSE(fixture.panel.marginsAcceptable());
    EXPECT_FALSE(fixture.panel.marginProblem(PrintInfo::MarginSide::top).isEmpty());
    EXPECT_FALSE(fixture.panel.marginProblem(PrintInfo::MarginSide::bottom).isEmpty());
    EXPECT_TRUE(fixture.panel.marginProblem(PrintInfo::MarginSide::left).isEmpty());

    typeText(fixture.panel.bottomMarginField(), QStringLiteral("50"));
    EXPECT_TRUE(fixture.panel.marginsAcceptable());
    EXPECT_DOUBLE_EQ(fixture.printInfo.bottomMargin(), 50 * kMillimetre);
    EXPECT_DOUBLE_EQ(fixture.printInfo.topMargin(), 100 * kMillimetre);
}

namespace {

using namespace dialoganswers;

/// Opens Qt's Properties of `panel`, lets `choose` work on its page size list, and confirms them.
void inProperties(QPrintDialog &panel, const std::function<void(QComboBox &)> &choose)
{
    auto *button = panel.findChild<QPushButton *>(QStringLiteral("properties"));
    ASSERT_NE(button, nullptr) << "Qt's print dialog changed its form";
    // The Properties run modally; this runs inside them.
    QTimer::singleShot(0, &panel, [&panel, choose] {
        for (QDialog *properties : panel.findChildren<QDialog *>(Qt::FindDirectChildrenOnly)) {
            if (!properties->isVisible()) {
                continue;
            }
            auto *sizes = properties->findChild<QComboBox *>(QStringLiteral("pageSizeCombo"));
            EXPECT_NE(sizes, nullptr);
            if (sizes != nullptr) {
                choose(*sizes);
            }
            properties->accept();
        }
    });
    button->click();
}

void choosePrinter(QPrintDialog &panel, const QString &queue)
{
    auto *printers = panel.findChild<QComboBox *>(QStringLiteral("printers"));
    ASSERT_NE(printers, nullptr) << "Qt's print dialog changed its form";
    ASSERT_GE(printers->findText(queue), 0) << queue.toStdString();
    printers->setCurrentIndex(printers->findText(queue));
}

} // namespace

// Inside scripts/testenv: the print dialog's printer and paper are stored as chosen, as the queue's driver
// names the paper, and the window shows that paper.
TEST(PrintDialog, ThePrinterAndPaperChosenAreStoredAsTheDriverNamesThem)
{
    const QString dnp = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_DNP");
    ASSERT_FALSE(dnp.isEmpty()) << "run inside scripts/testenv";
    struct Row
    {
        const char *name;
        /// The strips' setup before, on the DNP's cut strips; else the default queue's A4.
        bool startOnStrips;
        bool pickDnp;
        /// The page size chosen in Qt's Properties; empty: Properties not opened.
        QString properties;
        /// What Qt's Properties showed when they opened.
        QString shown;
        QByteArray media;
        QString paper;
    };
    const Row rows[] = {
        { "the DNP, then its strips in the Properties", false, true, QStringLiteral("2x6*2"),
            QStringLiteral("4x6"), "w288h432-div2", QStringLiteral("2x6*2") },
        { "the DNP alone takes its own default", false, true, {}, {}, "w288h432", QStringLiteral("4x6") },
        { "the strips' Properties open on the strips and stay", true, false, QStringLiteral("2x6*2"),
            QStringLiteral("2x6*2"), "w288h432-div2", QStringLiteral("2x6*2") },
        { "the strips kept when nothing is chosen", true, false, {}, {}, "w288h432-div2",
            QStringLiteral("2x6*2") },
        { "from the strips to the whole sheet", true, false, QStringLiteral("4x6"), QStringLiteral("2x6*2"),
            "w288h432", QStringLiteral("4x6") },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        uifakes::AppFixture app;
        app.backend->knownPrinters << dnp;
        if (row.startOnStrips) {
            PrintInfo strips;
            strips.setPrinterName(dnp);
            strips.setPaper(QPageSize(
                QSizeF(297.6, 460.8), QPageSize::Point, QStringLiteral("2x6*2"), QPageSize::ExactMatch));
            strips.setMediaName("w288h432-div2");
            app.prefs().savePrintInfo(strips, PrintType::strip);
        }
        ViewController &controller = app.launch();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return controller.printer().storedPrintInfo(PrintType::strip).has_value(); }));
        QString shown;
        app.dialogs.answers->push_back(configure([&](QPrintDialog &panel, PrintSettingsViewController &) {
            if (row.pickDnp) {
                choosePrinter(panel, dnp);
            }
            if (!row.properties.isEmpty()) {
                inProperties(panel, [&](QComboBox &sizes) {
                    shown = sizes.currentText();
                    sizes.setCurrentIndex(sizes.findText(row.properties));
                });
            }
        }));

        controller.configureStripPrinter();

        EXPECT_EQ(shown.toStdString(), row.shown.toStdString());
        const std::optional<PrintInfo> saved = app.prefs().loadPrintInfo(PrintType::strip);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->printerName(), dnp);
        EXPECT_EQ(saved->mediaName(), row.media);
        EXPECT_EQ(saved->paper().name().toStdString(), row.paper.toStdString());
        EXPECT_EQ(controller.printer().printInfo(PrintType::landscapeStrip).mediaName(), row.media);
        auto *details = controller.findChild<QLabel *>(QStringLiteral("stripPrinterDetailsLabel"));
        ASSERT_NE(details, nullptr);
        EXPECT_TRUE(details->text().startsWith(row.paper + QStringLiteral(" · ")))
            << details->text().toStdString();
    }
}

// Inside scripts/testenv: while a margin is refused, the dialog's button that takes the setup is disabled;
// a printer whose paper has no room for the margins refuses them too.
TEST(PrintDialog, TheSetupCannotBeTakenWhileAMarginIsRefused)
{
    const QString dnp = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_DNP");
    ASSERT_FALSE(dnp.isEmpty()) << "run inside scripts/testenv";
    for (const bool byPrinter : { false, true }) {
        SCOPED_TRACE(byPrinter ? "a printer with smaller paper" : "a margin past the paper");
        uifakes::AppFixture app;
        ViewController &controller = app.launch();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return controller.printer().storedPrintInfo(PrintType::standard).has_value(); }));
        const PrintInfo before = controller.printer().printInfo(PrintType::standard);
        app.dialogs.answers->push_back([&](QDialog &dialog) {
            auto &panel = static_cast<QPrintDialog &>(dialog);
            panel.show();
            auto *accessory = panel.findChild<PrintSettingsViewController *>();
            QPushButton *ok = panel.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
            EXPECT_TRUE(ok->isEnabled());
            if (byPrinter) {
                // 200 mm fit on A4 (297 mm), not on the DNP's 4 x 6 in sheet.
                typeMargin(accessory->bottomMarginField(), QStringLiteral("200"));
                EXPECT_TRUE(ok->isEnabled());
                choosePrinter(panel, dnp);
                EXPECT_FALSE(accessory->marginProblem(PrintInfo::MarginSide::bottom).isEmpty());
            } else {
                typeMargin(accessory->bottomMarginField(), QStringLiteral("999"));
            }
            EXPECT_FALSE(ok->isEnabled());
            EXPECT_FALSE(accessory->marginsAcceptable());
            // The operator can only leave.
            panel.reject();
            return panel.result();
        });

        controller.configureStandardPrinter();

        EXPECT_EQ(controller.printer().printInfo(PrintType::standard), before);
        EXPECT_FALSE(app.prefs().loadPrintInfo(PrintType::standard));
    }
}
