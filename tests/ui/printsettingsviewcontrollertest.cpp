#include "printsettingsviewcontroller.h"
#include "printinfo.h"

#include <QCheckBox>
#include <QLayout>
#include <QLineEdit>
#include <QTest>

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
    const Row rows[] = {
        { "12.5", 12.5, false },
        { "abc", 7, true },
        { "1x", 1, true },
        { "-3", -3, false },
        { "1e3", 1000, false },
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
