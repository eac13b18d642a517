// Help opens the operator's guide; where no program opens a file (the guide, a photo of the history), the
// operator is told what and where the file is. The offscreen platform of the tests has no viewer at all, as a
// box without a desktop; a viewer is stood in for by Qt's own handler of file URLs.
#include "composedprintserver.h"
#include "historystore.h"
#include "qtestsupport.h"
#include "recentprintsview.h"
#include "relaycoordinator.h"
#include "viewcontrollerfixture.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace uifakes;

namespace {

/// Takes the URLs QDesktopServices would hand a viewer.
class FakeViewer : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

/// Records the alert's object name, text and informative text, and closes it.
ScriptedDialogRunner::Answer recordAlert(QStringList *shown)
{
    return [shown](QDialog &dialog) {
        auto *box = qobject_cast<QMessageBox *>(&dialog);
        EXPECT_NE(box, nullptr);
        if (box != nullptr) {
            *shown << box->objectName() << box->text() << box->informativeText();
        }
        dialog.reject();
        return dialog.result();
    };
}

} // namespace

// F1 with the guide installed and a viewer: the guide itself, not the README, and nothing else shown. Without
// a viewer, or without the guide, an alert says what could not be opened and the full path.
TEST(OperatorHelp, HelpOpensTheGuideOrSaysWhereItIs)
{
    const QString docs = QStringLiteral(FRAMELIGHT_DOCS_DIR);
    const QString guide = QDir(docs).filePath(QString::fromLatin1(ViewController::kOperatorGuide));
    ASSERT_TRUE(QFile::exists(guide));
    QTemporaryDir empty;
    struct Case
    {
        const char *name;
        QString folder;
        bool viewer;
        QStringList shown;
    };
    const Case cases[] = {
        { "installed, with a viewer", docs, true, {} },
        { "installed, no viewer", docs, false,
            { QStringLiteral("noViewerAlert"), QStringLiteral("The operator's guide could not be opened."),
                QStringLiteral("No program on this computer opens this kind of file. Open it with another "
                               "program or copy it to another computer; it is here:\n")
                    + QDir::toNativeSeparators(guide) } },
        { "not installed", empty.path(), false,
            { QStringLiteral("helpMissingAlert"), QStringLiteral("The operator's guide is not installed."),
                QStringLiteral(
                    "It was looked for at %1. The manual page, \"man framelight-relay\", has the same "
                    "guide.")
                    .arg(QDir(empty.path()).filePath(QStringLiteral("operator-guide.html"))) } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppFixture fixture;
        ViewController &controller = fixture.launch();
        controller.setDocumentationFolder(c.folder);
        FakeViewer viewer;
        if (c.viewer) {
            QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "open");
        }
        const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
        QStringList shown;
        if (!c.shown.isEmpty()) {
            fixture.dialogs.answers->push_back(recordAlert(&shown));
        }
        // F1, as the operator presses it.
        const QList<QAction *> actions = controller.actions();
        const auto help = std::find_if(actions.cbegin(), actions.cend(),
            [](QAction *action) { return action->shortcut() == QKeySequence(QKeySequence::HelpContents); });
        ASSERT_NE(help, actions.cend());
        (*help)->trigger();

        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(viewer.opened, c.viewer ? QList<QUrl> { QUrl::fromLocalFile(guide) } : QList<QUrl> {});
        EXPECT_TRUE(fixture.dialogs.answers->empty());
    }
}

// Open photo without a viewer: the history's line says so and where the photo's copy is, which holds the
// photo as it was received.
TEST(OperatorHelp, OpenPhotoWithoutAViewerSaysWhereThePhotoIs)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    Journal journal;
    auto backend = makeFakePrintBackend();
    auto prefs
        = std::make_unique<UserPrefs>(backend, QStringLiteral("FramelightTest"), QStringLiteral("OpenPhoto"));
    auto server = std::make_unique<ComposedPrintServer>(
        std::vector<std::unique_ptr<PrintServer>> {}, prefs->serverName());
    AppDependencies dependencies(std::move(prefs), std::move(server), nullptr, nullptr, backend,
        std::make_unique<FakeNetServicePublisher>(&journal));
    auto store = std::make_shared<HistoryStore>(folder.filePath(QStringLiteral("history")));
    dependencies.setHistory(store);
    RelayCoordinator coordinator(dependencies);

    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(image.save(&buffer, "JPEG"));
    PrintRecord record;
    record.kind = QStringLiteral("standard");
    record.copies = 1;
    record.sheets = 1;
    record.printer = QStringLiteral("framelight-a");
    record.state = PrintState::completed;
    record.photo = jpeg;
    const Task<qint64> recorded = store->record(record);
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorded.isFinished(); }));
    ASSERT_TRUE(recorded.isCompleted());

    ScriptedDialogRunner dialogs;
    ViewController controller(coordinator);
    controller.setDialogRunner(std::make_unique<ScriptedDialogRunner>(dialogs));
    controller.loadViewIfNeeded();
    RecentPrintsView *history = controller.recentPrints();
    ASSERT_TRUE(testsupport::waitUntil([&] { return history->table()->model()->rowCount() == 1; }));
    history->table()->selectRow(0);
    const QList<QPushButton *> buttons = history->findChildren<QPushButton *>();
    const auto open = std::find_if(buttons.cbegin(), buttons.cend(),
        [](QPushButton *button) { return button->text() == QStringLiteral("Open p&hoto"); });
    ASSERT_NE(open, buttons.cend());
    ASSERT_TRUE((*open)->isEnabled());
    (*open)->click();

    auto *problem = history->findChild<QLabel *>(QStringLiteral("historyProblem"));
    ASSERT_NE(problem, nullptr);
    const QString prefix = QStringLiteral("No program on this computer opens photos. The photo is here: ");
    ASSERT_TRUE(testsupport::waitUntil([&] { return problem->text().startsWith(prefix); }))
        << problem->text().toStdString();
    QFile copy(problem->text().mid(prefix.size()));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << copy.fileName().toStdString();
    EXPECT_EQ(copy.readAll(), jpeg);
    EXPECT_EQ(*dialogs.runs, 0);
}

#include "operatorhelptest.moc"
