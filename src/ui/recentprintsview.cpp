#include "recentprintsview.h"

#include "appdependencies.h"
#include "executor.h"
#include "historymodel.h"
#include "historystore.h"
#include "relaycoordinator.h"
#include "userprefs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

/// The usual file name extension of a photo's bytes, by their first bytes.
QString photoExtension(const QByteArray &photo)
{
    if (photo.startsWith("\xFF\xD8\xFF")) {
        return QStringLiteral("jpg");
    }
    if (photo.startsWith("\x89PNG")) {
        return QStringLiteral("png");
    }
    return QStringLiteral("img");
}

QString printsText(quint64 prints)
{
    //: A number of prints in the event's totals
    return RecentPrintsView::tr("%n prints", nullptr, int(std::min<quint64>(prints, INT_MAX)));
}

QString sheetsText(quint64 sheets)
{
    //: A number of sheets of paper in the event's totals
    return RecentPrintsView::tr("%n sheets", nullptr, int(std::min<quint64>(sheets, INT_MAX)));
}

} // namespace

RecentPrintsView::RecentPrintsView(
    RelayCoordinator &coordinator, std::function<int(QDialog &)> runDialog, QWidget *parent)
    : QGroupBox(parent)
    , m_coordinator(coordinator)
    , m_store(coordinator.history())
    , m_runDialog(std::move(runDialog))
{
    setObjectName(QStringLiteral("recentPrints"));
    //: Main window: heading of the list of the prints of the event
    setTitle(tr("Recent prints"));
    auto *layout = new QVBoxLayout(this);

    m_totals = new QLabel(this);
    m_totals->setObjectName(QStringLiteral("totalsLabel"));
    m_totals->setWordWrap(true);
    //: Accessible name of the line with the totals of the event
    m_totals->setAccessibleName(tr("Totals of the event"));
    layout->addWidget(m_totals);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("recentPrintsTable"));
    //: Accessible name of the list of recent prints
    m_table->setAccessibleName(tr("Recent prints"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->setIconSize(QSize(48, 48));
    m_table->verticalHeader()->setDefaultSectionSize(52);
    m_table->setTabKeyNavigation(false);
    m_table->setMinimumHeight(120);
    layout->addWidget(m_table, 1);

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("historyProblem"));
    m_problem->setProperty("failed", true);
    m_problem->setWordWrap(true);
    m_problem->hide();
    layout->addWidget(m_problem);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("historyNotice"));
    m_notice->setWordWrap(true);
    m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_notice->hide();
    layout->addWidget(m_notice);

    auto *buttons = new QHBoxLayout;
    const auto addButton = [&](const QString &text, const QString &accessibleName, auto slot) {
        auto *button = new QPushButton(text, this);
        button->setAccessibleName(accessibleName);
        connect(button, &QPushButton::clicked, this, slot);
        buttons->addWidget(button);
        return button;
    };
    //: Recent prints: prints the selected photo again
    m_reprint = addButton(
        tr("Print a&gain…"), tr("Print the selected photo again"), &RecentPrintsView::reprintSelected);
    //: Recent prints: cancels the selected print while it waits or prints
    m_cancel
        = addButton(tr("Cancel prin&t"), tr("Cancel the selected print"), &RecentPrintsView::cancelSelected);
    //: Recent prints: opens the selected photo in the desktop's image viewer
    m_openPhoto
        = addButton(tr("Open p&hoto"), tr("Open the selected photo"), &RecentPrintsView::openSelectedPhoto);
    //: Recent prints: opens the page the selected print makes with today's setup in the desktop's PDF viewer
    m_preview = addButton(
        tr("Pre&view"), tr("Preview the page of the selected print"), &RecentPrintsView::previewSelected);
    buttons->addStretch(1);
    //: Recent prints: the totals count from now on; the history stays
    m_newEvent = addButton(tr("Ne&w event"), tr("Start a new event"), &RecentPrintsView::startNewEvent);
    //: Recent prints: writes the history into a CSV file (for billing)
    m_export
        = addButton(tr("E&xport CSV…"), tr("Export the history as CSV"), &RecentPrintsView::exportHistory);
    //: Recent prints: removes the history and the kept photos
    m_clear = addButton(tr("Clear histor&y…"), tr("Clear the history"), &RecentPrintsView::clearHistory);
    layout->addLayout(buttons);

    // How long guests' photos stay for printing again: the operator's to say, shown where they are listed.
    const UserPrefs &prefs = m_coordinator.dependencies().prefs();
    auto *retention = new QHBoxLayout;
    m_photoMegabytes = new QSpinBox(this);
    m_photoMegabytes->setRange(0, 1 << 20);
    m_photoMegabytes->setSingleStep(256);
    //: Unit after the size of the photos kept
    m_photoMegabytes->setSuffix(tr(" MB"));
    m_photoMegabytes->setValue(prefs.historyPhotoMegabytes());
    //: Accessible name of the most space the kept photos take
    m_photoMegabytes->setAccessibleName(tr("Most space for kept photos"));
    m_photoDays = new QSpinBox(this);
    m_photoDays->setRange(0, 3650);
    const auto showDayUnit = [days = m_photoDays](int value) {
        //: Unit after the number of days photos are kept (a leading space separates it from the number)
        days->setSuffix(tr(" days", nullptr, value));
    };
    connect(m_photoDays, &QSpinBox::valueChanged, this, showDayUnit);
    m_photoDays->setValue(prefs.historyPhotoDays());
    showDayUnit(m_photoDays->value());
    //: Accessible name of the days photos are kept
    m_photoDays->setAccessibleName(tr("Days photos are kept"));
    //: Label before the size and days limits of the kept photos
    auto *keepLabel = new QLabel(tr("Keep guests' photos for printing again: at m&ost"), this);
    keepLabel->setBuddy(m_photoMegabytes);
    retention->addWidget(keepLabel);
    retention->addWidget(m_photoMegabytes);
    //: Between the size and the days limits of the kept photos
    retention->addWidget(new QLabel(tr("and"), this));
    retention->addWidget(m_photoDays);
    retention->addStretch(1);
    layout->addLayout(retention);
    const auto applyRetention
        = [this] { m_coordinator.setPhotoRetention(m_photoMegabytes->value(), m_photoDays->value()); };
    connect(m_photoMegabytes, &QSpinBox::editingFinished, this, applyRetention);
    connect(m_photoDays, &QSpinBox::editingFinished, this, applyRetention);

    if (!m_store) {
        m_totals->setText(tr("No history is kept."));
        for (QWidget *control : controls()) {
            control->setEnabled(false);
        }
        return;
    }
    m_model = new HistoryModel(*m_store, this);
    m_table->setModel(m_model);
    m_table->setColumnWidth(HistoryModel::thumbnailColumn, 60);
    // The state takes the room left: it holds a failed print's reason on a second line, which has to be read
    // at the window's usual size.
    m_table->horizontalHeader()->setSectionResizeMode(HistoryModel::stateColumn, QHeaderView::Stretch);
    m_table->setWordWrap(true);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &RecentPrintsView::updateActions);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &RecentPrintsView::updateActions);
    connect(m_model, &QAbstractItemModel::modelReset, this, &RecentPrintsView::updateActions);
    connect(m_store.get(), &HistoryStore::entryAdded, this, &RecentPrintsView::updateTotals);
    connect(m_store.get(), &HistoryStore::entryChanged, this, &RecentPrintsView::updateTotals);
    connect(m_store.get(), &HistoryStore::historyCleared, this, &RecentPrintsView::updateTotals);
    connect(m_store.get(), &HistoryStore::damagedFileSetAside, this,
        [this](const QString &path, const QString &) {
            //: Shown when the history's database could not be read; %1 where the damaged file was put
            showProblem(tr("The history could not be read and was started anew; the old file was kept as %1.")
                            .arg(path));
        });
    connect(m_store.get(), &HistoryStore::keptInMemoryOnly, this, [this](const QString &reason) {
        //: Shown when the history cannot be written; %1 the reason
        showProblem(
            tr("The history cannot be saved on this computer (%1); this session's prints are listed until "
               "the relay ends.")
                .arg(reason));
    });
    connect(m_store.get(), &HistoryStore::writingFailed, this,
        [this](HistoryStore::Storage storage, const QString &reason) {
            m_writeProblems[int(storage)] = storage == HistoryStore::Storage::database
                //: Shown while the history's database takes no writes; %1 the reason
                ? tr("The history cannot be saved now (%1). Printing goes on; the prints are kept and saved "
                     "once it can be written again.")
                      .arg(reason)
                //: Shown while the photos of prints cannot be saved; %1 the reason
                : tr("Photos cannot be saved for printing again now (%1). They are kept and saved once the "
                     "folder can be written again.")
                      .arg(reason);
            showWriteProblems();
        });
    connect(m_store.get(), &HistoryStore::writingRecovered, this, [this](HistoryStore::Storage storage) {
        m_writeProblems[int(storage)].clear();
        showWriteProblems();
    });
    if (!m_store->setAsideFile().isEmpty()) {
        showProblem(tr("The history could not be read and was started anew; the old file was kept as %1.")
                        .arg(m_store->setAsideFile()));
    }
    updateActions();
    updateTotals();
}

RecentPrintsView::~RecentPrintsView() = default;

QList<QWidget *> RecentPrintsView::controls() const
{
    return { m_table, m_reprint, m_cancel, m_openPhoto, m_preview, m_newEvent, m_export, m_clear,
        m_photoMegabytes, m_photoDays };
}

std::optional<HistoryEntry> RecentPrintsView::selectedEntry() const
{
    if (!m_model) {
        return std::nullopt;
    }
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    return m_model->data(rows.front(), HistoryModel::entryRole).value<HistoryEntry>();
}

void RecentPrintsView::updateActions()
{
    const std::optional<HistoryEntry> entry = selectedEntry();
    m_reprint->setEnabled(entry && entry->hasPhoto);
    m_openPhoto->setEnabled(entry && entry->hasPhoto);
    m_preview->setEnabled(entry && entry->hasPhoto);
    m_cancel->setEnabled(entry && isUnfinished(entry->state) && !entry->jobIds.isEmpty());
}

void RecentPrintsView::updateTotals()
{
    if (!m_store) {
        return;
    }
    m_store->totals().continueWith(
        Executor::mainThread(), [weak = QPointer(this)](const Task<HistoryTotals> &task) {
            if (!weak || !task.result()) {
                return;
            }
            const HistoryTotals totals = *task.result();
            weak->m_eventStart = totals.since;
            const QLocale locale;
            const QString since = totals.since.isValid()
                ? locale.toString(totals.since.toLocalTime(), QLocale::ShortFormat)
                //: Totals of an event when no event was started: everything in the history
                : tr("the start of the history");
            //: Totals of the event: %1 since when, %2 the prints ("12 prints"), %3 the sheets ("8 sheets")
            QString text = tr("Since %1: %2 on %3")
                               .arg(since, printsText(totals.all.prints), sheetsText(totals.all.sheets));
            const auto part = [](const QString &name, const HistoryTotals::Count &count) -> QString {
                //: Totals of one printer or kind: %1 its name, %2 the prints ("12 prints"), %3 the sheets
                return QStringLiteral(" · ")
                    + tr("%1: %2, %3").arg(name, printsText(count.prints), sheetsText(count.sheets));
            };
            for (auto it = totals.byPrinter.cbegin(); it != totals.byPrinter.cend(); ++it) {
                text += part(it.key(), *it);
            }
            for (auto it = totals.byKind.cbegin(); it != totals.byKind.cend(); ++it) {
                text += part(HistoryModel::kindText(it.key()), *it);
            }
            weak->m_totals->setText(text);
        });
}

void RecentPrintsView::showWriteProblems()
{
    showProblem(QString());
}

void RecentPrintsView::showProblem(const QString &text)
{
    // Without a problem of its own, the line says what of the history cannot be written, if anything.
    QStringList problems { text };
    if (text.isEmpty()) {
        problems.clear();
        for (const QString &problem : m_writeProblems) {
            if (!problem.isEmpty()) {
                problems.append(problem);
            }
        }
    }
    const QString shown = problems.join(QLatin1Char('\n'));
    m_problem->setText(shown);
    m_problem->setVisible(!shown.isEmpty());
}

void RecentPrintsView::reprintSelected()
{
    const std::optional<HistoryEntry> entry = selectedEntry();
    if (!entry || !entry->hasPhoto) {
        return;
    }
    QInputDialog ask(this);
    ask.setObjectName(QStringLiteral("reprintDialog"));
    ask.setInputMode(QInputDialog::IntInput);
    //: Title of the dialog that prints a photo of the history again
    ask.setWindowTitle(tr("Print Again"));
    //: Label of the number of copies to print again; %1 the kind of print ("Standard print")
    ask.setLabelText(tr("Copies of this %1 to print again:").arg(HistoryModel::kindText(entry->kind)));
    ask.setIntRange(1, m_coordinator.mostCopiesPerPrint());
    ask.setIntValue(1);
    //: Button of the dialog that prints a photo again
    ask.setOkButtonText(tr("Print"));
    if (m_runDialog(ask) != QDialog::Accepted) {
        return;
    }
    showProblem(QString());
    m_coordinator.reprint(entry->id, quint64(ask.intValue()))
        .continueWith(Executor::mainThread(), [weak = QPointer(this)](const Task<Nothing> &task) {
            if (weak && task.isFailed()) {
                //: Shown when printing a photo again failed; %1 why
                weak->showProblem(
                    tr("The photo could not be printed again: %1").arg(task.error()->operatorDescription()));
            }
        });
}

void RecentPrintsView::cancelSelected()
{
    const std::optional<HistoryEntry> entry = selectedEntry();
    if (!entry) {
        return;
    }
    m_coordinator.cancelPrint(entry->id).continueWith(
        Executor::mainThread(), [weak = QPointer(this)](const Task<Nothing> &task) {
            if (weak && task.isFailed()) {
                //: Shown when cancelling a print failed; %1 why
                weak->showProblem(
                    tr("The print could not be cancelled: %1").arg(task.error()->operatorDescription()));
            }
        });
}

void RecentPrintsView::previewSelected()
{
    const std::optional<HistoryEntry> entry = selectedEntry();
    if (!entry || !entry->hasPhoto) {
        return;
    }
    showProblem(QString());
    m_coordinator.previewPrint(entry->id).continueWith(
        Executor::mainThread(), [weak = QPointer(this)](const Task<QString> &task) {
            if (weak && task.isFailed()) {
                //: Shown when the page of a print could not be shown in a PDF viewer; %1 why
                weak->showProblem(
                    tr("The page could not be previewed: %1").arg(task.error()->operatorDescription()));
            }
        });
}

void RecentPrintsView::openSelectedPhoto()
{
    const std::optional<HistoryEntry> entry = selectedEntry();
    if (!entry || !m_store) {
        return;
    }
    const qint64 id = entry->id;
    m_store->photo(id).continueWith(
        Executor::mainThread(), [weak = QPointer(this), id](const Task<QByteArray> &task) {
            if (!weak) {
                return;
            }
            const std::optional<QByteArray> photo = task.result();
            if (!photo) {
                weak->showProblem(task.error() ? task.error()->operatorDescription() : QString());
                return;
            }
            // A copy in the cache for the viewer; the kept photo itself stays untouched.
            const QString folder
                = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/photos");
            QDir().mkpath(folder);
            QFile file(QStringLiteral("%1/print-%2.%3").arg(folder).arg(id).arg(photoExtension(*photo)));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
                || file.write(*photo) != photo->size()) {
                //: Shown when the photo could not be written for the viewer; %1 the file, %2 why
                weak->showProblem(
                    tr("The photo could not be written to %1: %2").arg(file.fileName(), file.errorString()));
                return;
            }
            file.close();
            if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file.fileName()))) {
                //: Shown when no program on the computer opens the photo; %1 where the copy of it is
                weak->showProblem(tr("No program on this computer opens photos. The photo is here: %1")
                                      .arg(QDir::toNativeSeparators(file.fileName())));
            }
        });
}

void RecentPrintsView::startNewEvent()
{
    if (!m_store) {
        return;
    }
    m_store->startNewEvent().continueWith(
        Executor::mainThread(), [weak = QPointer(this)](const Task<QDateTime> &) {
            if (weak) {
                weak->updateTotals();
            }
        });
}

void RecentPrintsView::exportHistory()
{
    if (!m_store) {
        return;
    }
    // The desktop's documents folder, as other programs save there; a desktop without one yet gets it (a
    // folder that does not exist would send the dialog to the relay's working folder instead).
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        folder = QDir::homePath();
    }
    // Named after the event's day, so the exports of several events sit side by side.
    const QDate day = m_eventStart.isValid() ? m_eventStart.toLocalTime().date() : QDate::currentDate();
    //: Title of the dialog that chooses where the history is exported
    QFileDialog save(this, tr("Export the History"),
        QDir(folder).filePath(QStringLiteral("prints-%1.csv").arg(day.toString(Qt::ISODate))),
        //: File type in the export dialog
        tr("CSV files (*.csv)"));
    save.setObjectName(QStringLiteral("exportDialog"));
    save.setAcceptMode(QFileDialog::AcceptSave);
    save.setFileMode(QFileDialog::AnyFile);
    save.setDefaultSuffix(QStringLiteral("csv"));
    if (m_runDialog(save) != QDialog::Accepted || save.selectedFiles().isEmpty()) {
        return;
    }
    const QString path = save.selectedFiles().front();
    m_notice->hide();
    m_store->exportCsv(path).continueWith(
        Executor::mainThread(), [weak = QPointer(this), path](const Task<quint64> &task) {
            if (weak) {
                weak->showExported(path, task);
            }
        });
}

void RecentPrintsView::showExported(const QString &path, const Task<quint64> &task)
{
    const QString shownPath = QDir::toNativeSeparators(path);
    if (const std::optional<quint64> prints = task.result()) {
        //: Shown under the list once the history was exported; %n how many prints, %1 the file
        m_notice->setText(tr("%n print(s) exported to %1.", nullptr, int(std::min<quint64>(*prints, INT_MAX)))
                              .arg(shownPath));
        m_notice->show();
        return;
    }
    QMessageBox failed(this);
    failed.setObjectName(QStringLiteral("exportFailedAlert"));
    failed.setIcon(QMessageBox::Warning);
    //: Title of the alert when the history could not be exported
    failed.setWindowTitle(tr("Export the History"));
    //: Alert when the history could not be exported; %1 the file
    failed.setText(tr("The history could not be exported to %1.").arg(shownPath));
    failed.setInformativeText(task.error() ? task.error()->operatorDescription() : QString());
    failed.setStandardButtons(QMessageBox::Ok);
    m_runDialog(failed);
}

void RecentPrintsView::clearHistory()
{
    if (!m_store) {
        return;
    }
    QMessageBox ask(this);
    ask.setObjectName(QStringLiteral("clearHistoryAlert"));
    ask.setIcon(QMessageBox::Warning);
    //: Question before the history is cleared
    ask.setText(tr("Clear the history?"));
    //: What clearing the history does
    ask.setInformativeText(
        tr("The list of prints and the guests' photos kept for printing again are removed. Prints "
           "still waiting or printing stay until they are done."));
    //: Button that clears the history
    QPushButton *clear = ask.addButton(tr("&Clear History"), QMessageBox::DestructiveRole);
    QPushButton *keep = ask.addButton(QMessageBox::Cancel);
    ask.setDefaultButton(keep);
    ask.setEscapeButton(keep);
    m_runDialog(ask);
    if (ask.clickedButton() == clear) {
        m_store->clear();
    }
}
