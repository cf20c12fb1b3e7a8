// The editor workspace on real widgets: read-only until Edit, the save with its sudo retry and alert,
// files that stay read-only (binary, not UTF-8, partly loaded), "Load more", handing text to the
// assistant, asking before unsaved edits go, the language table, and pictures in two themes.
#include "editor/FileWorkspace.h"

#include "FilesHarness.h"
#include "editor/CodeEditor.h"
#include "editor/EditorLanguage.h"
#include "service/FileLabels.h"
#include "support/Screenshot.h"
#include "views/UnsavedFilesGuard.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <Qsci/qscilexer.h>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;

namespace {

// Each test gets a fresh harness and a workspace built from the harness's context, so the
// workspace's confirmations and alerts land in files.asked and files.alerts, and its tabs come
// from files.store.
struct WorkspaceFixture : ::testing::Test
{
    test::FilesHarness files;
    std::unique_ptr<FileWorkspace> workspace;

    WorkspaceFixture()
    {
        workspace = std::make_unique<FileWorkspace>(files.context_());
        workspace->resize(760, 460);
        workspace->show();
        // Child widgets only report isVisible() as true once their window is shown, so the later
        // visibility checks on buttons, labels and banners depend on this wait.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(workspace.get()));
    }
    // Opens through the store rather than the widget and blocks until the read finishes; the tab
    // title is the part after the last slash, e.g. "/home/ops/notes.md" gives "notes.md".
    // processEvents lets the workspace react to the store's change before the test inspects it.
    void open(const QString &path)
    {
        QCoro::waitFor(files.store.openFile("web", path, path.mid(path.lastIndexOf('/') + 1)));
        QCoreApplication::processEvents();
    }
    // Dereferences the active tab unchecked, so it is only called after a file has been opened.
    const OpenFileTab &active() const { return *files.store.state().activeTab(); }
    // Translates a key through the client's language, so expectations compare against the shown
    // wording rather than a copy of it.
    QString t(const char *key) const { return files.inventory.client.language->t(QString::fromLatin1(key)); }
};

} // namespace

TEST(EditorLanguageTest, ChosenByTheLastExtensionInLowerCase)
{
    // Only the last extension counts and case is ignored: "app.TSX" is typescript and "a.b.json"
    // is json, while names with no extension or a trailing dot fall back to plaintext.
    const std::pair<const char *, const char *> cases[] = {
        {"app.TSX", "typescript"}, {"index.js", "javascript"}, {"a.b.json", "json"},
        {"Makefile", "plaintext"}, {"run.bash", "shell"},      {"ci.yml", "yaml"},
        {"notes.md", "markdown"},  {"x.sql", "sql"},           {"README", "plaintext"},
        {"main.py", "python"},     {"trailing.", "plaintext"},
    };
    for (const auto &[name, language] : cases)
        EXPECT_EQ(editorLanguage(name), language) << name;
    // Plaintext gets no lexer at all, so the editor shows it unstyled.
    EXPECT_EQ(createLexer("plaintext", Qt::black, Qt::white, nullptr), nullptr);
    // The lexer is built for a dark background; each of the first 20 styles that has a description
    // must use a foreground above half lightness, and styles without a description are skipped.
    std::unique_ptr<QsciLexer> python(createLexer("python", QColor(0x1e, 0x1e, 0x1e), Qt::white, nullptr));
    ASSERT_TRUE(python);
    for (int style = 0; style < 20; ++style)
        if (!python->description(style).isEmpty())
            EXPECT_GT(python->color(style).lightnessF(), 0.5)
                << "style " << style << " is unreadable on dark paper";
}

TEST(CodeEditorTest, LineNumbersKeepRoomForTheWidestNumber)
{
    CodeEditor editor;
    editor.setText(QStringLiteral("one\ntwo"));
    // Margin 0 holds the line numbers; its width for a two-line text is the baseline the long text
    // must exceed.
    const int small = editor.marginWidth(0);
    QString text;
    // The loop stops at 119999, so the text ends with a newline and the editor's last line number
    // has six digits; the margin must be wider than "120000" in the editor's own font.
    for (int line = 1; line < 120000; ++line)
        text += QStringLiteral("log line %1\n").arg(line);
    editor.setText(text);
    const QFontMetrics metrics(editor.font());
    EXPECT_GT(editor.marginWidth(0), small);
    EXPECT_GT(editor.marginWidth(0), metrics.horizontalAdvance(QStringLiteral("120000"))) << "numbers are cut";
}

TEST_F(WorkspaceFixture, ReadOnlyUntilEditThenSavesWithTheSudoRetry)
{
    EXPECT_EQ(workspace->shownPage(), "noFilePage");
    // Marking the folder root-owned makes the fake host refuse the first plain save, which drives
    // the sudo retry checked further down.
    files.host.rootOwned.insert("/home/ops/app");
    open("/home/ops/app/main.py");
    ASSERT_EQ(workspace->shownPage(), "editorPage");
    EXPECT_EQ(workspace->language(), "python");
    EXPECT_TRUE(workspace->editor()->isReadOnly());
    EXPECT_EQ(workspace->editor()->text(), files.host.files["/home/ops/app/main.py"].text);
    EXPECT_TRUE(workspace->editButton()->isVisible());
    EXPECT_FALSE(workspace->saveButton()->isVisible());

    // Edit makes the editor writable and shows Save, but Save stays disabled until the text
    // differs from the loaded content.
    workspace->editButton()->click();
    EXPECT_FALSE(workspace->editor()->isReadOnly());
    EXPECT_TRUE(workspace->saveButton()->isVisible());
    EXPECT_FALSE(workspace->saveButton()->isEnabled()) << "nothing changed yet";
    workspace->editor()->setCursorPosition(0, 0);
    QTest::keyClicks(workspace->editor(), "#!/usr/bin/env python3");
    QTest::keyClick(workspace->editor(), Qt::Key_Return);
    // The tab's content and modified flag follow the editor's text as it is typed, and the
    // modified label appears with them.
    EXPECT_TRUE(active().modified);
    EXPECT_TRUE(active().content.startsWith("#!/usr/bin/env python3\n"));
    EXPECT_TRUE(workspace->saveButton()->isEnabled());
    EXPECT_TRUE(workspace->modifiedLabel()->isVisible());

    workspace->editor()->selectAll();
    // The selection change has to reach the workspace before the send-selection button shows.
    QCoreApplication::processEvents();
    EXPECT_TRUE(workspace->sendSelectionButton()->isVisible());
    // Screenshots are taken in both themes while the edited state, the modified label and the
    // selection are all on screen.
    for (const char *theme : {"dark", "light"}) {
        ASSERT_TRUE(files.inventory.themes.setTheme(QString::fromLatin1(theme)));
        QCoreApplication::processEvents();
        test::saveScreenshot(workspace.get(), QStringLiteral("files-editor-") + QLatin1String(theme));
    }
    workspace->editor()->setCursorPosition(0, 0);

    // The save asks exactly once, with the sudo text; the host records a plain attempt and then a
    // sudo one, after which editing ends, sudo mode clears and the tab is no longer modified, with
    // no alert.
    QCoro::waitFor(workspace->save());
    EXPECT_EQ(files.asked, QStringList({t("fileSavePermissionSudo")}));
    ASSERT_EQ(files.host.saves.size(), 2);
    EXPECT_FALSE(files.host.saves[0].second);
    EXPECT_TRUE(files.host.saves[1].second);
    EXPECT_TRUE(files.host.files["/home/ops/app/main.py"].text.startsWith("#!/usr/bin/env python3\n"));
    EXPECT_FALSE(workspace->editing());
    EXPECT_FALSE(workspace->sudoMode());
    EXPECT_FALSE(workspace->sudoBadge()->isVisible());
    EXPECT_FALSE(active().modified);
    EXPECT_TRUE(files.alerts.isEmpty());
}

TEST_F(WorkspaceFixture, AFailedSudoSaveAlertsWithoutAskingAgain)
{
    // Every save-content call fails, so both the plain save and its sudo retry are refused.
    files.inventory.service.on("POST", FileService::BASE + "save-content",
                               test::FakeHost::failure("Permission denied"));
    open("/home/ops/notes.md");
    workspace->startEditing();
    workspace->editor()->append("more\n");
    // The first save asks once and its sudo retry fails quietly: the workspace stays in sudo mode
    // with the badge and an inline error, and the edited text stays on screen.
    QCoro::waitFor(workspace->save());
    EXPECT_EQ(files.asked.size(), 1);
    EXPECT_EQ(files.alerts, QStringList()) << "the sudo save failed quietly";
    EXPECT_TRUE(workspace->sudoMode());
    EXPECT_TRUE(workspace->sudoBadge()->isVisible());
    EXPECT_EQ(workspace->shownPage(), "editorPage") << "the edited text stays on screen";
    EXPECT_TRUE(workspace->saveError()->isVisible());

    // Already in sudo mode, the second save does not ask again and its failure now raises the
    // sudo-failed alert, while the tab keeps the appended text.
    QCoro::waitFor(workspace->save());
    EXPECT_EQ(files.asked.size(), 1) << "no second question";
    EXPECT_EQ(files.alerts, QStringList({t("fileSaveSudoFailed")}));
    EXPECT_TRUE(active().content.endsWith("more\n"));

    // Cancel asks while there are unsaved edits; the edits stay in the tab.
    files.answer = false;
    // Declining the cancel confirmation keeps editing; agreeing leaves edit mode, but the tab
    // stays modified, so the edits are not thrown away.
    workspace->cancelButton()->click();
    EXPECT_TRUE(workspace->editing());
    files.answer = true;
    workspace->cancelButton()->click();
    EXPECT_FALSE(workspace->editing());
    EXPECT_TRUE(active().modified);
}

TEST_F(WorkspaceFixture, AFileChangedOnTheHostIsOverwrittenOnlyWhenTheUserAgrees)
{
    open("/home/ops/notes.md");
    workspace->startEditing();
    workspace->editor()->append("mine\n");
    // Moving the host's modification time forward makes the file look changed since it was read,
    // so the save asks before overwriting.
    files.host.files["/home/ops/notes.md"].modifiedAt += 5000;
    files.answer = false;
    QCoro::waitFor(workspace->save());
    EXPECT_EQ(files.asked, QStringList({t("fileChangedOnHostConfirm")}));
    EXPECT_FALSE(files.host.files["/home/ops/notes.md"].text.endsWith("mine\n"));
    // After a refusal nothing is written and editing goes on; the second save, with consent,
    // writes and leaves edit mode.
    EXPECT_TRUE(workspace->editing());

    files.answer = true;
    QCoro::waitFor(workspace->save());
    EXPECT_TRUE(files.host.files["/home/ops/notes.md"].text.endsWith("mine\n"));
    EXPECT_FALSE(workspace->editing());
}

TEST_F(WorkspaceFixture, FilesThatCannotBeSavedBackStayReadOnlyWithANote)
{
    files.host.files.insert("/home/ops/blob.bin", {"", true});
    files.host.files.insert("/home/ops/latin1.txt", {QString::fromUtf8("caf\uFFFD\n"), false, true});
    files.host.files.insert("/home/ops/missing-later.txt", {"x"});
    open("/home/ops/blob.bin");
    // The binary entry gets its own page instead of the editor.
    EXPECT_EQ(workspace->shownPage(), "binaryFilePage");

    open("/home/ops/latin1.txt");
    ASSERT_EQ(workspace->shownPage(), "editorPage");
    // Text that is not UTF-8 is shown in the editor with a note; Edit is disabled and even a
    // direct startEditing leaves the editor read-only.
    EXPECT_TRUE(workspace->readOnlyNote()->isVisible());
    EXPECT_EQ(workspace->readOnlyNote()->text(), t("fileNotUtf8ReadOnly"));
    EXPECT_FALSE(workspace->editButton()->isEnabled());
    workspace->startEditing();
    EXPECT_TRUE(workspace->editor()->isReadOnly());
    test::saveScreenshot(workspace.get(), QStringLiteral("files-editor-not-utf8-dark"));

    // Removing the entry after inserting it makes the read fail, and the error page carries the
    // host's message.
    files.host.files.remove("/home/ops/missing-later.txt");
    open("/home/ops/missing-later.txt");
    EXPECT_EQ(workspace->shownPage(), "fileErrorPage");
    EXPECT_TRUE(workspace->errorText()->text().contains("No such file"));
}

TEST_F(WorkspaceFixture, ALargeFileLoadsMoreAndBecomesEditableWhenWhole)
{
    // The fake host returns at most 1000 bytes on the first read, so the log of about 300000
    // characters opens partly loaded and read-only.
    files.host.firstReadLimit = 1000;
    QString log;
    for (int line = 0; log.size() < 300000; ++line)
        log += QStringLiteral("2026-12-15 10:00:%1 request served\n").arg(line % 60, 2, 10, QLatin1Char('0'));
    files.host.files.insert("/var/log/app.log", {log});
    open("/var/log/app.log");
    ASSERT_EQ(workspace->shownPage(), "editorPage");
    EXPECT_TRUE(workspace->truncatedBanner()->isVisible());
    // The banner is built from the loaded and total sizes through fileSizeLabel, so the
    // expectation follows the label format instead of fixing it.
    EXPECT_EQ(
        workspace->truncatedBanner()->text(),
        files.inventory.client.language->t(
            "fileTooLargePreview", {{"loaded", fileSizeLabel(1000)}, {"total", fileSizeLabel(log.size())}}));
    EXPECT_EQ(workspace->readOnlyNote()->text(), t("filePartialReadOnly"));
    EXPECT_FALSE(workspace->editButton()->isEnabled());
    test::saveScreenshot(workspace.get(), QStringLiteral("files-editor-partial-dark"));

    // Each Load more click starts a read; waiting for loading to clear before clicking again keeps
    // reads from overlapping, and the loop ends once the tab is no longer truncated, when the full
    // text is present and Edit is enabled.
    while (active().truncated) {
        workspace->loadMoreButton()->click();
        ASSERT_TRUE(test::waitUntil([&] { return !active().loading; }));
    }
    EXPECT_EQ(workspace->editor()->text(), log);
    EXPECT_FALSE(workspace->truncatedBanner()->isVisible());
    EXPECT_TRUE(workspace->editButton()->isEnabled());
}

TEST_F(WorkspaceFixture, AddToContextSendsTheSelectionOrTheWholeFile)
{
    open("/home/ops/app/config.yaml");
    // The add-to-context action sits first in the editor's actions.
    ASSERT_TRUE(workspace->editor()->leadingAction());
    EXPECT_EQ(workspace->addToContextAction()->text(), t("addToOpsContext"));
    workspace->editor()->setSelection(0, 0, 0, 10);
    workspace->addToContextAction()->trigger();
    workspace->editor()->setSelection(1, 0, 1, 0);
    workspace->addToContextAction()->trigger();
    const QList<InputTag> &tags = files.context.state().inputTags;
    ASSERT_EQ(tags.size(), 2);
    EXPECT_EQ(tags[0].type, InputTagType::Custom);
    EXPECT_TRUE(tags[0].fullContent.contains("port: 8080"));
    EXPECT_FALSE(tags[0].fullContent.contains("workers"));
    EXPECT_EQ(tags[1].type, InputTagType::File);
    EXPECT_TRUE(tags[1].fullContent.contains("workers: 4"));
}

TEST_F(WorkspaceFixture, UnsavedEditsAskBeforeTheyGo)
{
    UnsavedFilesGuard guard(files.store, *files.inventory.client.language, files.context_().prompts);
    open("/home/ops/notes.md");
    open("/home/ops/.bashrc");
    // With no modified tab, leaving is allowed and no prompt appears.
    EXPECT_TRUE(guard.confirmLeave()) << "nothing unsaved: nobody is asked";
    EXPECT_TRUE(files.asked.isEmpty());

    files.store.updateFileContent(fileTabKey("web", "/home/ops/notes.md"), "# Notes\nchanged\n");
    files.unsavedAnswer = FilePrompts::Unsaved::Cancel;
    // A Cancel answer blocks leaving and the prompt names the modified file; passing keys limits
    // the check to those tabs, and the unmodified .bashrc alone lets the leave through.
    EXPECT_FALSE(guard.confirmLeave());
    EXPECT_TRUE(files.asked.last().contains("notes.md"));
    EXPECT_TRUE(guard.confirmLeave({fileTabKey("web", "/home/ops/.bashrc")})) << "only the tabs going count";

    files.unsavedAnswer = FilePrompts::Unsaved::Save;
    // Save writes the tab's edits to the host before the leave is allowed.
    EXPECT_TRUE(guard.confirmLeave());
    EXPECT_EQ(files.host.files["/home/ops/notes.md"].text, "# Notes\nchanged\n");

    // The window's closing is held back by Cancel.
    QWidget window;
    // The guard hooks the window's close, so close() returns false while the unsaved prompt
    // answers Cancel and true on Discard.
    guard.watchWindow(&window);
    window.show();
    files.store.updateFileContent(fileTabKey("web", "/home/ops/.bashrc"), "set -o vi\n");
    files.unsavedAnswer = FilePrompts::Unsaved::Cancel;
    EXPECT_FALSE(window.close());
    files.unsavedAnswer = FilePrompts::Unsaved::Discard;
    EXPECT_TRUE(window.close());
}
