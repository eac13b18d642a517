#include "printsettingsviewcontroller.h"
#include "printinfo.h"

#include <QCheckBox>
#include <QLayout>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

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
        double expectedTop;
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
        info.setTopMargin(7);
        info.setLeftMargin(5);
        Panel fixture(info);
        QLineEdit *field = fixture.panel.topMarginField();
        EXPECT_EQ(field->text(), QStringLiteral("7"));
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QString::fromLatin1(row.typed));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(fixture.printInfo.topMargin(), row.expectedTop);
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
        EXPECT_DOUBLE_EQ((fixture.printInfo.*read)(), value) << field->objectName().toStdString();
        value += 1;
    }
    ASSERT_EQ(fixture.panel.marginDelegates().size(), 4u);
}

TEST(PrintSettingsViewController, FieldsFollowANewPrintInfoAndNothingIsWrittenWithoutOne)
{
    Panel fixture;
    PrintInfo other;
    other.setTopMargin(18);
    other.setBottomMargin(36);
    other.setLeftMargin(9);
    other.setRightMargin(4.5);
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
    EXPECT_EQ(other.topMargin(), 18);
    EXPECT_FALSE(other.transposeOrientation());
}
