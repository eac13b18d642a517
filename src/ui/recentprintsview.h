#pragma once

#include "historyentry.h"
#include "task.h"

#include <QDateTime>
#include <QGroupBox>

#include <array>

#include <functional>
#include <memory>

class HistoryModel;
class HistoryStore;
class QDialog;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;
class RelayCoordinator;

/// "Recent prints": every print of the history, newest first, live as the scheduler moves them on, with what
/// an operator is asked for at an event: print one again, cancel one still waiting, open the photo, the
/// totals of the event (and a new event), an export for billing and clearing the history.
///
/// Main thread. The coordinator and its history must outlive the view.
class RecentPrintsView : public QGroupBox
{
    Q_OBJECT
public:
    /// `runDialog` runs the view's dialogs (the window's dialog runner) and returns their result code.
    RecentPrintsView(
        RelayCoordinator &coordinator, std::function<int(QDialog &)> runDialog, QWidget *parent = nullptr);
    ~RecentPrintsView() override;

    QTableView *table() const { return m_table; }
    QLabel *totalsLabel() const { return m_totals; }
    /// The buttons' widgets, for the window's tab order.
    QList<QWidget *> controls() const;

    /// Asks how many copies and prints the selected print again; Cancel asks nothing back.
    void reprintSelected();
    void cancelSelected();
    void openSelectedPhoto();
    /// Opens the page the selected print makes with the kind's current setup in the desktop's PDF viewer.
    void previewSelected();
    void startNewEvent();
    void exportHistory();
    void clearHistory();

private:
    std::optional<HistoryEntry> selectedEntry() const;
    void updateActions();
    void updateTotals();
    /// Shows `text` under the list; an empty one shows what of the history cannot be written now, if
    /// anything.
    void showProblem(const QString &text);
    void showWriteProblems();
    /// Confirms an export under the list (the file, how many prints), or tells in an alert why it failed.
    void showExported(const QString &path, const Task<quint64> &task);

    RelayCoordinator &m_coordinator;
    std::shared_ptr<HistoryStore> m_store;
    std::function<int(QDialog &)> m_runDialog;
    HistoryModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    QLabel *m_totals = nullptr;
    QLabel *m_problem = nullptr;
    QLabel *m_notice = nullptr;
    // The start of the event the totals count from; invalid when none was started.
    QDateTime m_eventStart;
    // By HistoryStore::Storage; empty while that part is written.
    std::array<QString, 2> m_writeProblems;
    QPushButton *m_reprint = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_openPhoto = nullptr;
    QPushButton *m_preview = nullptr;
    QPushButton *m_newEvent = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_clear = nullptr;
    QSpinBox *m_photoMegabytes = nullptr;
    QSpinBox *m_photoDays = nullptr;
};
