#pragma once

#include "printsettingsviewcontroller.h"
#include "uifakes.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

/// Scripted answers to the operator's dialogs, as an operator would give them.
namespace dialoganswers {

using uifakes::ScriptedDialogRunner;

// Types `name` into the rename alert and confirms it; records what the alert showed (its title, text and the
// name it started with). When the alert does not let the name through (its Rename button stays disabled), it
// records why in `problem` and cancels.
inline ScriptedDialogRunner::Answer enterServerName(
    const QString &name, QStringList *shown, QString *problem = nullptr)
{
    return [=](QDialog &alert) {
        auto *field = alert.findChild<QLineEdit *>(QStringLiteral("serverNameField"));
        EXPECT_NE(field, nullptr);
        if (field == nullptr) {
            return int(QDialog::Rejected);
        }
        *shown << alert.windowTitle() << alert.findChild<QLabel *>(QStringLiteral("informativeText"))->text()
               << field->text();
        EXPECT_GE(field->minimumWidth(), 200);
        // Shown as the operator sees it, before the name is typed.
        alert.show();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        // QTest types ASCII only; other letters arrive as an input method would give them.
        const bool ascii
            = std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; });
        ascii ? QTest::keyClicks(field, name) : field->insert(name);
        auto *buttons = alert.findChild<QDialogButtonBox *>();
        EXPECT_EQ(buttons->buttons().size(), 2);
        for (QAbstractButton *button : buttons->buttons()) {
            if (button->text() != QStringLiteral("&Rename")) {
                continue;
            }
            if (button->isEnabled()) {
                button->click();
            } else {
                auto *said = alert.findChild<QLabel *>(QStringLiteral("serverNameProblem"));
                if (problem != nullptr) {
                    *problem = said->text();
                }
                // The reason is whole: no line of it cut off.
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
                EXPECT_GE(said->height(), said->heightForWidth(said->width())) << said->text().toStdString();
                EXPECT_TRUE(alert.rect().contains(QRect(said->mapTo(&alert, QPoint()), said->size())));
                alert.reject();
            }
        }
        return alert.result();
    };
}

inline ScriptedDialogRunner::Answer cancel()
{
    return [](QDialog &dialog) {
        dialog.reject();
        return dialog.result();
    };
}

// Shows the print dialog, checks what every configuration dialog must offer, lets `edit` work on the
// accessory, and confirms.
inline ScriptedDialogRunner::Answer configure(
    std::function<void(QPrintDialog &, PrintSettingsViewController &)> edit)
{
    return [edit = std::move(edit)](QDialog &dialog) {
        auto *panel = qobject_cast<QPrintDialog *>(&dialog);
        EXPECT_NE(panel, nullptr);
        if (panel == nullptr) {
            return int(QDialog::Rejected);
        }
        panel->show();
        auto *accessory = panel->findChild<PrintSettingsViewController *>();
        EXPECT_NE(accessory, nullptr);
        if (accessory == nullptr) {
            return int(QDialog::Rejected);
        }
        QPushButton *ok = panel->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        EXPECT_EQ(ok->text(), QStringLiteral("&Use for These Prints"));
        EXPECT_TRUE(panel->windowTitle() == QStringLiteral("Standard printer")
            || panel->windowTitle() == QStringLiteral("Strip printer"))
            << panel->windowTitle().toStdString();
        EXPECT_TRUE(accessory->findChild<QLabel *>(QStringLiteral("summaryLabel"))->wordWrap());
        EXPECT_TRUE(panel->testOption(QAbstractPrintDialog::PrintShowPageSize));
        EXPECT_FALSE(panel->testOption(QAbstractPrintDialog::PrintPageRange));
        EXPECT_FALSE(panel->testOption(QAbstractPrintDialog::PrintSelection));
        // Each job sets its own number of sheets: the dialog offers no copies.
        auto *optionTabs = panel->findChild<QTabWidget *>(QStringLiteral("tabs"));
        auto *copies = panel->findChild<QWidget *>(QStringLiteral("copiesTab"));
        EXPECT_TRUE(optionTabs != nullptr && copies != nullptr) << "Qt's print dialog changed its form";
        if (optionTabs != nullptr && copies != nullptr) {
            EXPECT_EQ(optionTabs->indexOf(copies), -1);
        }
        // The accessory is an options tab of the dialog.
        auto *tabs = accessory->parentWidget() != nullptr
            ? qobject_cast<QTabWidget *>(accessory->parentWidget()->parentWidget())
            : nullptr;
        EXPECT_NE(tabs, nullptr);
        if (tabs != nullptr) {
            tabs->setCurrentWidget(accessory);
        }
        edit(*panel, *accessory);
        panel->accept();
        return panel->result();
    };
}

inline void typeMargin(QLineEdit *field, const QString &text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace dialoganswers
