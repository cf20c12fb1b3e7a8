/*
 * Shows the active tab of a FileBrowserStore as one of five stacked pages: no file open, loading,
 * read error, binary, or the editor with its banners and toolbar. render reads the store's state
 * after each tabsChanged and each look change. It is the one place that picks the page and sets
 * the editor's text, language and read-only state. While editing, typed text flows back through
 * updateFileContent. save drives the store's saveFile through the changed-on-host and sudo
 * prompts. The editing and sudo modes are flags of the workspace itself, not of each tab.
 */
#include "editor/FileWorkspace.h"

#include "browser/FileBrowserStore.h"
#include "context/ChatContextStore.h"
#include "context/ContextTags.h"
#include "editor/CodeEditor.h"
#include "editor/EditorLanguage.h"
#include "i18n/LanguageStore.h"
#include "service/FileLabels.h"
#include "theme/AppSettingsStore.h"
#include "theme/ThemePalettes.h"
#include "theme/ThemeStore.h"
#include "widgets/WorkbenchLook.h"

#include <QAction>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <Qsci/qscilexer.h>

namespace brivane::client {

namespace {

// Wraps a translation key literal as the QString that m_look->t expects.
QString key(const char *name)
{
    return QString::fromLatin1(name);
}

QLabel *centredLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // Plain text, so that error messages shown on these pages are never interpreted as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton *button(const QString &name, QWidget *parent)
{
    auto *made = new QPushButton(parent);
    made->setObjectName(name);
    made->setCursor(Qt::PointingHandCursor);
    return made;
}

} // namespace

FileWorkspace::FileWorkspace(const FileViewContext &context, QWidget *parent)
    : QWidget(parent), m_context(context),
      m_look(std::make_unique<WorkbenchLook>(context.language, context.themes, context.settings))
{
    setObjectName(QStringLiteral("fileWorkspace"));
    m_pages = new QStackedWidget(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pages);

    auto *empty = new QWidget(m_pages);
    empty->setObjectName(QStringLiteral("noFilePage"));
    m_emptyTitle = centredLabel(QStringLiteral("noFileTitle"), empty);
    m_emptyHint = centredLabel(QStringLiteral("noFileHint"), empty);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(m_emptyTitle);
    emptyColumn->addWidget(m_emptyHint);
    emptyColumn->addStretch(1);

    m_loadingText = centredLabel(QStringLiteral("fileLoadingPage"), m_pages);
    m_errorText = centredLabel(QStringLiteral("fileErrorPage"), m_pages);
    m_binaryText = centredLabel(QStringLiteral("binaryFilePage"), m_pages);

    m_editorPage = new QWidget(m_pages);
    m_editorPage->setObjectName(QStringLiteral("editorPage"));
    m_truncatedRow = new QWidget(m_editorPage);
    m_truncatedRow->setObjectName(QStringLiteral("truncatedBanner"));
    m_truncated = new QLabel(m_truncatedRow);
    m_truncated->setWordWrap(true);
    m_loadMore = button(QStringLiteral("loadMoreButton"), m_truncatedRow);
    auto *truncatedLine = new QHBoxLayout(m_truncatedRow);
    truncatedLine->setContentsMargins(12, 6, 12, 6);
    truncatedLine->addWidget(m_truncated, 1);
    truncatedLine->addWidget(m_loadMore);
    m_note = new QLabel(m_editorPage);
    m_note->setObjectName(QStringLiteral("readOnlyNote"));
    m_note->setWordWrap(true);

    m_toolbar = new QWidget(m_editorPage);
    m_toolbar->setObjectName(QStringLiteral("editorToolbar"));
    m_modified = new QLabel(m_toolbar);
    m_modified->setObjectName(QStringLiteral("modifiedLabel"));
    m_backup = new QLabel(m_toolbar);
    m_backup->setObjectName(QStringLiteral("backupLabel"));
    m_sudoBadge = new QLabel(QStringLiteral("sudo"), m_toolbar);
    m_sudoBadge->setObjectName(QStringLiteral("sudoBadge"));
    m_saveError = new QLabel(m_toolbar);
    m_saveError->setObjectName(QStringLiteral("saveError"));
    m_saveError->setTextFormat(Qt::PlainText);
    m_edit = button(QStringLiteral("editButton"), m_toolbar);
    m_cancel = button(QStringLiteral("cancelEditButton"), m_toolbar);
    m_save = button(QStringLiteral("saveButton"), m_toolbar);
    auto *tools = new QHBoxLayout(m_toolbar);
    tools->setContentsMargins(12, 6, 12, 6);
    tools->setSpacing(10);
    tools->addWidget(m_modified);
    tools->addWidget(m_backup);
    tools->addWidget(m_sudoBadge);
    tools->addWidget(m_saveError, 1);
    tools->addStretch(0);
    tools->addWidget(m_edit);
    tools->addWidget(m_cancel);
    tools->addWidget(m_save);

    m_editor = new CodeEditor(m_editorPage);
    m_addAction = new QAction(this);
    m_addAction->setObjectName(QStringLiteral("add-to-ai-chat"));
    // The add action heads the context menu only when a chat context store is present;
    // addToContext checks the same store before acting.
    m_editor->setLeadingAction(context.context ? m_addAction : nullptr);
    // The send-selection button is a child of the editor, floating over its top-right corner;
    // placeSendSelection positions it and showSendSelection decides when it is visible.
    m_sendSelection = button(QStringLiteral("sendSelectionButton"), m_editor);
    m_sendSelection->hide();

    auto *editorColumn = new QVBoxLayout(m_editorPage);
    editorColumn->setContentsMargins(0, 0, 0, 0);
    editorColumn->setSpacing(0);
    editorColumn->addWidget(m_truncatedRow);
    editorColumn->addWidget(m_note);
    editorColumn->addWidget(m_toolbar);
    m_editorTop = new QWidget(m_editorPage);
    m_editorTop->setObjectName(QStringLiteral("editorTopPadding"));
    m_editorTop->setFixedHeight(16);
    editorColumn->addWidget(m_editorTop);
    editorColumn->addWidget(m_editor, 1);

    // The order matters: index 0 must be the empty page, because render selects it with
    // setCurrentIndex(0).
    for (QWidget *page : {empty, static_cast<QWidget *>(m_loadingText), static_cast<QWidget *>(m_errorText),
                          static_cast<QWidget *>(m_binaryText), m_editorPage})
        m_pages->addWidget(page);

    connect(m_edit, &QPushButton::clicked, this, &FileWorkspace::startEditing);
    connect(m_cancel, &QPushButton::clicked, this, &FileWorkspace::cancelEditing);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    // The store loads more of the active tab and then emits tabsChanged, and render shows the
    // longer content.
    connect(m_loadMore, &QPushButton::clicked, this, [this] {
        if (const OpenFileTab *tab = m_context.store.state().activeTab())
            m_context.store.loadMoreContent(tab->key);
    });
    connect(m_addAction, &QAction::triggered, this, &FileWorkspace::addToContext);
    connect(m_sendSelection, &QPushButton::clicked, this, &FileWorkspace::addToContext);
    // This also fires when render calls setText; m_settingText keeps those changes from being sent
    // back as edits.
    connect(m_editor, &QsciScintilla::textChanged, this, &FileWorkspace::editorTextChanged);
    connect(m_editor, &QsciScintilla::selectionChanged, this, &FileWorkspace::showSendSelection);
    // Re-renders on every tab change, including the store's answers to opens, loads and saves.
    connect(&context.store, &FileBrowserStore::tabsChanged, this, &FileWorkspace::render);
    connect(m_look.get(), &WorkbenchLook::changed, this, [this] {
        restyle();
        render();
    });
    // Styling comes first so that the labels and buttons have their texts before the first render.
    // applyEditorLook is skipped here because no tab has been shown yet.
    restyle();
    render();
}

FileWorkspace::~FileWorkspace() = default;

QString FileWorkspace::shownPage() const
{
    // The current page's object name, for example "editorPage", "fileLoadingPage" or "noFilePage".
    return m_pages->currentWidget()->objectName();
}

void FileWorkspace::restyle()
{
    const ThemeColors &colors = m_look->colors();
    setStyleSheet(QStringLiteral("#fileWorkspace { background: %1; }").arg(colors.bgPrimary.color.name()));
    // A template filled first with a colour and then with a pixel size, shared by the secondary
    // labels and the modified, backup and save-error labels.
    const QString secondary = QStringLiteral("color: %1; font-size: %2px;");
    m_emptyTitle->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: 600;")
                                    .arg(colors.text.color.name())
                                    .arg(m_look->fontSize(2)));
    m_emptyHint->setStyleSheet(secondary.arg(colors.textSecondary.color.name()).arg(m_look->fontSize(-1)));
    m_loadingText->setStyleSheet(secondary.arg(colors.textSecondary.color.name()).arg(m_look->fontSize(0)));
    m_errorText->setStyleSheet(secondary.arg(colors.red.color.name()).arg(m_look->fontSize(0)));
    m_binaryText->setStyleSheet(secondary.arg(colors.textSecondary.color.name()).arg(m_look->fontSize(0)));
    const QString banner = QStringLiteral("background: %1; color: %2; font-size: %3px; padding: 6px 12px;");
    // accentSoft is written with HexArgb so that its alpha reaches the style sheet; the other
    // colours are opaque names.
    m_truncatedRow->setStyleSheet(
        QStringLiteral("#truncatedBanner { background: %1; } QLabel { color: %2; font-size: %3px; }")
            .arg(colors.accentSoft.color.name(QColor::HexArgb), colors.text.color.name())
            .arg(m_look->fontSize(-1)));
    m_note->setStyleSheet(
        banner.arg(colors.bgTertiary.color.name(), colors.yellow.color.name()).arg(m_look->fontSize(-1)));
    m_toolbar->setStyleSheet(QStringLiteral("#editorToolbar { background: %1; border-bottom: 1px solid %2; }")
                                 .arg(colors.bgSecondary.color.name(), colors.border.color.name()));
    m_modified->setStyleSheet(secondary.arg(colors.yellow.color.name()).arg(m_look->fontSize(-1)));
    m_backup->setStyleSheet(secondary.arg(colors.textDim.color.name()).arg(m_look->fontSize(-2)));
    m_saveError->setStyleSheet(secondary.arg(colors.red.color.name()).arg(m_look->fontSize(-2)));
    m_sudoBadge->setStyleSheet(
        QStringLiteral("color: white; background: %1; border-radius: 4px; padding: 1px 6px;"
                       " font-size: %2px; font-weight: 600;")
            .arg(colors.red.color.name())
            .arg(m_look->fontSize(-2)));
    const QString plain =
        QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 6px;"
                       " padding: 4px 12px; font-size: %4px; } QPushButton:hover { background: %5; }"
                       " QPushButton:disabled { color: %6; }")
            .arg(colors.text.color.name(), colors.bgTertiary.color.name(), colors.border.color.name())
            .arg(m_look->fontSize(-1))
            .arg(colors.bgHover.color.name(), colors.textDim.color.name());
    const QString primary =
        QStringLiteral(
            "QPushButton { color: white; background: %1; border: none; border-radius: 6px;"
            " padding: 4px 14px; font-size: %2px; } QPushButton:disabled { background: %3; color: %4; }")
            .arg(colors.accent.color.name())
            .arg(m_look->fontSize(-1))
            .arg(colors.bgTertiary.color.name(), colors.textDim.color.name());
    for (QPushButton *plainButton : {m_edit, m_cancel, m_loadMore})
        plainButton->setStyleSheet(plain);
    m_save->setStyleSheet(primary);
    m_sendSelection->setStyleSheet(primary);

    m_emptyTitle->setText(m_look->t(key("noOpenFile")));
    m_emptyHint->setText(m_look->t(key("openFileFromTreeHint")));
    m_loadingText->setText(m_look->t(key("fileLoading")));
    m_binaryText->setText(m_look->t(key("binaryPreviewUnsupported")));
    const std::pair<QPushButton *, const char *> labels[] = {{m_edit, "edit"},
                                                             {m_cancel, "cancel"},
                                                             {m_save, "save"},
                                                             {m_loadMore, "loadMore"},
                                                             {m_sendSelection, "sendSelectionToOps"}};
    for (const auto &[target, text] : labels) {
        target->setText(m_look->t(key(text)));
        target->setAccessibleName(target->text());
    }
    m_addAction->setText(m_look->t(key("addToOpsContext")));
    m_editor->setAccessibleName(m_look->t(key("fileEditor")));
    // The editor's lexer and fonts are only applied once a file has been shown; otherwise render
    // applies them when the first tab appears.
    if (!m_shownKey.isEmpty())
        applyEditorLook();
}

void FileWorkspace::applyEditorLook()
{
    const ThemeColors &colors = m_look->colors();
    // Only the theme named "light" gets the white paper; every other theme uses the dark paper.
    const bool light = m_context.themes.currentTheme() == QLatin1String("light");
    const QColor paper = light ? QColor(0xff, 0xff, 0xff) : QColor(0x1e, 0x1e, 0x1e);
    const QColor text = light ? QColor(0x1f, 0x23, 0x28) : QColor(0xd4, 0xd4, 0xd4);
    const AppSettings &settings = m_context.settings.state();
    QFont font(settings.editorFontFamily);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // QScintilla sizes text in points.
    font.setPointSizeF(settings.editorFontSize * 0.75);

    // The old lexer is deleted only after setLexer has moved the editor to the new one (or to
    // none), so the editor never keeps a freed lexer.
    QsciLexer *old = m_editor->lexer();
    QsciLexer *lexer = createLexer(m_language, paper, text, m_editor);
    // Style -1 gives every style of the lexer the editor font.
    if (lexer)
        lexer->setFont(font, -1);
    m_editor->setLexer(lexer);
    delete old;
    m_editor->setFont(font);
    m_editor->setPaper(paper);
    m_editor->setColor(text);
    m_editor->setMarginsFont(font);
    m_editor->setMarginsBackgroundColor(paper);
    m_editor->setMarginsForegroundColor(light ? QColor(0x8a, 0x8f, 0x98) : QColor(0x85, 0x85, 0x85));
    m_editor->setSelectionBackgroundColor(light ? QColor(0xad, 0xd6, 0xff) : QColor(0x26, 0x4f, 0x78));
    m_editor->setCaretForegroundColor(text);
    // Resets the remembered digit count so that the margin is measured again with the new margin
    // font, even if the line count is unchanged.
    m_editor->refitLineNumbers();
    m_editorTop->setStyleSheet(QStringLiteral("#editorTopPadding { background: %1; }").arg(paper.name()));
    Q_UNUSED(colors);
}

void FileWorkspace::render()
{
    // The page is chosen in this order: no tab, loading, read failure, binary, and finally the
    // editor.
    const OpenFileTab *tab = m_context.store.state().activeTab();
    if (!tab) {
        m_shownKey.clear();
        // Clearing m_shownKey makes the next tab count as newly shown, so its language, lexer and
        // text are applied afresh.
        m_pages->setCurrentIndex(0);
        return;
    }
    if (tab->loading) {
        m_pages->setCurrentWidget(m_loadingText);
        return;
    }
    if (tab->readFailed) {
        m_errorText->setText(tab->error.value_or(QString()));
        m_pages->setCurrentWidget(m_errorText);
        return;
    }
    if (tab->binary) {
        m_pages->setCurrentWidget(m_binaryText);
        return;
    }
    m_pages->setCurrentWidget(m_editorPage);

    m_truncatedRow->setVisible(tab->truncated);
    // Shows how much of the file is loaded against its full size; a tab without a known size
    // reports a total of 0.
    if (tab->truncated)
        m_truncated->setText(m_look->t(key("fileTooLargePreview"),
                                       {{QStringLiteral("loaded"), fileSizeLabel(tab->content.size())},
                                        {QStringLiteral("total"), fileSizeLabel(tab->size.value_or(0))}}));
    QString note;
    // Only one note is shown, and the first reason that matches wins: held after sign-out, then
    // not UTF-8, then too large to save, then only partly loaded.
    if (tab->held)
        note = m_look->t(key("fileHeldReadOnly"));
    else if (tab->notUtf8)
        note = m_look->t(key("fileNotUtf8ReadOnly"));
    else if (tab->tooLargeToSave())
        note = m_look->t(key("fileTooLargeToEdit"));
    else if (tab->truncated)
        note = m_look->t(key("filePartialReadOnly"));
    m_note->setVisible(!note.isEmpty());
    m_note->setText(note);

    const bool editable = tab->editable();
    // Editing mode counts only while the tab is editable: if the tab becomes held or read-only,
    // the editor turns read-only even though m_editing stays set.
    const bool editing = m_editing && editable;
    m_modified->setVisible(tab->modified);
    m_modified->setText(QStringLiteral("● ") + m_look->t(key("modified")));
    m_backup->setVisible(tab->backupAt.has_value());
    if (tab->backupAt)
        m_backup->setText(m_look->t(
            key("autoBackupAt"),
            {{QStringLiteral("time"),
              QDateTime::fromMSecsSinceEpoch(*tab->backupAt).time().toString(QStringLiteral("HH:mm:ss"))}}));
    m_sudoBadge->setVisible(m_sudo);
    m_saveError->setVisible(tab->error.has_value());
    m_saveError->setText(tab->error.value_or(QString()));
    m_edit->setVisible(!editing);
    m_edit->setEnabled(editable);
    m_cancel->setVisible(editing);
    m_save->setVisible(editing);
    // Save is shown during editing but enabled only once the tab holds unsaved edits.
    m_save->setEnabled(tab->modified);

    // The language and lexer are recomputed only when a different tab is shown, not on every
    // render.
    if (m_shownKey != tab->key) {
        m_language = editorLanguage(tab->name);
        applyEditorLook();
    }
    // This is computed before m_shownKey is updated, because it must compare against the
    // previously shown key.
    const bool otherTab = m_shownKey != tab->key;
    m_shownKey = tab->key;
    // The text is replaced when the tab changes or when the store's content differs, for example
    // after load-more or a save. While the user types, editor and store already match, so the
    // caret and scroll position are kept.
    if (otherTab || m_editor->text() != tab->content) {
        m_settingText = true;
        // Wrapping lays out every line at once: a long log would take seconds to show.
        m_editor->setWrapMode(tab->content.size() <= WRAP_LIMIT_CHARS ? QsciScintilla::WrapWord
                                                                      : QsciScintilla::WrapNone);
        m_editor->setText(tab->content);
        m_settingText = false;
    }
    m_editor->setReadOnly(!editing);
    showSendSelection();
}

void FileWorkspace::showSendSelection()
{
    const OpenFileTab *tab = m_context.store.state().activeTab();
    const bool editing = m_editing && tab && tab->editable();
    // The button needs three things at once: editing mode, a non-empty selection and a chat
    // context store.
    m_sendSelection->setVisible(editing && m_editor->hasSelectedText() && m_context.context);
    placeSendSelection();
}

void FileWorkspace::placeSendSelection()
{
    // The button's width depends on its translated text, and the editor's width changes on resize,
    // so the button is sized and moved again each time.
    m_sendSelection->adjustSize();
    m_sendSelection->move(m_editor->width() - m_sendSelection->width() - 24, 8);
    // Raised so that it stays above the editor's own viewport.
    m_sendSelection->raise();
}

void FileWorkspace::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The editor grows with the workspace, so the floating button is moved to keep its distance
    // from the right edge.
    placeSendSelection();
}

void FileWorkspace::editorTextChanged()
{
    // Ignores text set by render and any change made outside editing mode, so only the user's
    // typing reaches the store.
    if (m_settingText || !m_editing)
        return;
    if (const OpenFileTab *tab = m_context.store.state().activeTab())
        m_context.store.updateFileContent(tab->key, m_editor->text());
}

void FileWorkspace::startEditing()
{
    m_editing = true;
    render();
    m_editor->setFocus();
}

void FileWorkspace::cancelEditing()
{
    const OpenFileTab *tab = m_context.store.state().activeTab();
    // Asks only when the tab holds unsaved edits; if the user declines, editing continues
    // unchanged.
    if (tab && tab->modified && !m_context.prompts.confirm(this, m_look->t(key("fileDiscardChangesConfirm"))))
        return;
    m_editing = false;
    render();
}

QCoro::Task<> FileWorkspace::save()
{
    const OpenFileTab *tab = m_context.store.state().activeTab();
    if (!tab || !tab->editable())
        co_return;
    // The key is copied because the tab pointer may no longer be valid after the co_await; the tab
    // is looked up again by key whenever it is needed.
    const QString tabKey = tab->key;
    // Detects the workspace being destroyed while a save is pending; each resumption checks it
    // before touching any member.
    QPointer<FileWorkspace> self(this);
    bool overwrite = false;
    bool saved = co_await m_context.store.saveFile(tabKey, m_sudo);
    if (!self)
        co_return;
    // Returns false when the tab has closed in the meantime, so no overwrite prompt appears for a
    // closed tab.
    const auto changedOnHost = [this, &tabKey] {
        const OpenFileTab *now = m_context.store.state().tab(tabKey);
        return now && now->changedOnHost;
    };
    // A refusal because the host copy changed asks the user to overwrite and retries once with
    // overwrite on. For example, if that retry then fails for another reason, the flow goes on to
    // the sudo offer, which keeps overwrite set.
    if (!saved && changedOnHost()) {
        // self is checked again after the prompt, before any member is used.
        if (!m_context.prompts.confirm(this, m_look->t(key("fileChangedOnHostConfirm"))) || !self)
            co_return;
        overwrite = true;
        saved = co_await m_context.store.saveFile(tabKey, m_sudo, overwrite);
        if (!self)
            co_return;
    }
    if (saved) {
        m_editing = false;
        m_sudo = false;
        render();
        co_return;
    }
    // A failure while already in sudo mode is final: the user is alerted and sudo mode stays on,
    // so the badge remains visible.
    if (m_sudo) {
        m_context.prompts.alert(this, m_look->t(key("fileSaveSudoFailed")));
        co_return;
    }
    if (!m_context.prompts.confirm(this, m_look->t(key("fileSavePermissionSudo"))) || !self)
        co_return;
    // Sudo mode is turned on and rendered before the retry, so the badge shows while the retry
    // runs.
    m_sudo = true;
    render();
    // If this retry fails, m_sudo stays true, so the next press of Save goes straight to a sudo
    // save, and a further failure only alerts.
    saved = co_await m_context.store.saveFile(tabKey, true, overwrite);
    if (!self)
        co_return;
    if (saved) {
        m_editing = false;
        m_sudo = false;
    }
    render();
}

void FileWorkspace::addToContext()
{
    const OpenFileTab *tab = m_context.store.state().activeTab();
    if (!tab || !m_context.context)
        return;
    // Passes both the selected text, which may be empty, and the tab's whole content, together
    // with the file's name and path.
    const ContextTagDraft draft = contextTags::editorAction(m_context.language, tab->name, tab->path,
                                                            m_editor->selectedText(), tab->content);
    m_context.context->addInputTag(draft.label, draft.fullContent, draft.type);
}

} // namespace brivane::client
