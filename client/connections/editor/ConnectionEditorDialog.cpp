/*
 * A modal, frameless editor for creating or editing a connection. The three tab pages are built on
 * m_state along with the dialog. Page edits, tab switches, look changes, store changes and async
 * completions all call render, which redraws the chrome, pages, banners and buttons, then refits
 * the height. Test, save and forget-host-key run as coroutines that hold a QPointer to the dialog;
 * test and save also compare m_opening, so results from before a reopen are dropped. A successful
 * save shows a banner and closes after CLOSE_DELAY_MS, and done clears the secret fields on every
 * close.
 */
#include "editor/ConnectionEditorDialog.h"

#include "api/ApiEnvelope.h"
#include "editor/ButtonSpinner.h"
#include "editor/EditorAdvancedPage.h"
#include "editor/EditorAuthPage.h"
#include "editor/EditorBackdrop.h"
#include "editor/EditorBasicPage.h"
#include "editor/EditorStyle.h"
#include "model/JsonFields.h"
#include "store/ConnectionStore.h"
#include "theme/ThemePalettes.h"
#include "widgets/Glyph.h"
#include "widgets/WorkbenchLook.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace brivane::client {
namespace {

constexpr int ICON_BOX = 38;
constexpr int BODY_MARGIN = 24;
constexpr int BODY_SPACING = 14;

QFrame *separator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    return line;
}

// With autoDefault off, a footer button does not become the default just by taking focus. Enter
// stays on Save, the explicit default.
QPushButton *footerButton(QWidget *parent, const QString &objectName)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A widget that wraps reports its height for the given width; any other widget falls back to its
// size hint.
int heightFor(const QWidget *widget, int width)
{
    return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

// A tinted rounded square, 38 px, with the server glyph inset 9 px on each side, drawn at a ratio
// of 2 for sharp display.
QPixmap headerIcon(const ThemeColors &colors)
{
    constexpr qreal ratio = 2.0;
    QPixmap pixmap(QSize(ICON_BOX, ICON_BOX) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor tint = colors.accent.color;
    tint.setAlpha(0x2e);
    painter.setBrush(tint);
    painter.drawRoundedRect(QRectF(0, 0, ICON_BOX, ICON_BOX), 10, 10);
    paintGlyph(painter, Glyph::Server, QRectF(9, 9, ICON_BOX - 18, ICON_BOX - 18), colors.accent.color);
    return pixmap;
}

// What a successful test says about the host key: the fingerprint when the service trusted or matched one.
std::optional<QString> testedFingerprint(const ApiEnvelope &envelope)
{
    // Missing keys yield empty objects and empty text, so a response without hostKey ends up as
    // nullopt.
    const QJsonObject hostKey = envelope.data.toObject().value(QStringLiteral("hostKey")).toObject();
    const QString event = json::textOf(hostKey.value(QStringLiteral("event")));
    const QString fingerprint = json::textOf(hostKey.value(QStringLiteral("fingerprint")));
    // Any other event, or a missing fingerprint, produces the plain success banner instead of the
    // fingerprint one.
    if (fingerprint.isEmpty() ||
        (event != QStringLiteral("TRUSTED_NEW") && event != QStringLiteral("MATCHED")))
        return std::nullopt;
    return fingerprint;
}

} // namespace

ConnectionEditorDialog::ConnectionEditorDialog(const ConnectionViewContext &context,
                                               std::optional<ConnectionRecord> editing, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_context(context),
      m_look(new WorkbenchLook(context.language, context.themes, context.settings, this)),
      m_header(new QWidget(this)), m_icon(new QLabel(m_header)), m_title(new QLabel(m_header)),
      m_subtitle(new QLabel(m_header)), m_close(new QPushButton(m_header)), m_tabs(new QTabBar(this)),
      m_scroll(new QScrollArea(this)), m_body(new QWidget), m_storeError(new QLabel(m_body)),
      m_banner(new QLabel(m_body)), m_basic(new EditorBasicPage(*m_look, m_state, m_body)),
      m_auth(new EditorAuthPage(*m_look, m_state, m_body)),
      m_advanced(new EditorAdvancedPage(*m_look, m_state, m_body)), m_footer(new QWidget(this)),
      m_escHint(new QLabel(m_footer)), m_cancel(footerButton(m_footer, QStringLiteral("editorCancelButton"))),
      m_test(footerButton(m_footer, QStringLiteral("editorTestButton"))),
      m_save(footerButton(m_footer, QStringLiteral("editorSaveButton"))),
      m_testSpinner(new ButtonSpinner(*m_test)), m_saveSpinner(new ButtonSpinner(*m_save)),
      m_closeTimer(new QTimer(this))
{
    setObjectName(OBJECT_NAME);
    setModal(true);
    // The backdrop exists only when there is a parent, and it covers the parent's window while the
    // dialog is shown. The destructor deletes it explicitly.
    if (parent)
        m_backdrop = new EditorBackdrop(parent->window());
    m_save->setDefault(true);
    // Styled as the primary action whether or not it is the default button at the moment.
    m_save->setProperty("variant", QStringLiteral("primary"));

    buildHeader();
    m_tabs->setObjectName(QStringLiteral("editorTabs"));
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setFocusPolicy(Qt::StrongFocus);
    // Three blank tabs; renderChrome sets their texts. A tab's index matches its EditorTab value.
    for (int i = 0; i < 3; ++i)
        m_tabs->addTab(QString());
    auto *tabRow = new QHBoxLayout;
    // Left margin 24 - 14 = 10, plus the tabs' 14 px padding from renderChrome, lines the tab text
    // up with the body's 24 px margin.
    tabRow->setContentsMargins(BODY_MARGIN - 14, 0, BODY_MARGIN, 0);
    tabRow->addWidget(m_tabs);
    tabRow->addStretch(1);

    m_storeError->setObjectName(QStringLiteral("storeErrorBanner"));
    m_storeError->setWordWrap(true);
    m_storeError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_banner->setObjectName(QStringLiteral("editorBanner"));
    m_banner->setWordWrap(true);
    m_banner->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *bodyColumn = new QVBoxLayout(m_body);
    bodyColumn->setContentsMargins(BODY_MARGIN, BODY_MARGIN - 4, BODY_MARGIN, BODY_MARGIN);
    bodyColumn->setSpacing(BODY_SPACING);
    bodyColumn->addWidget(m_storeError);
    bodyColumn->addWidget(m_banner);
    bodyColumn->addWidget(m_basic);
    bodyColumn->addWidget(m_auth);
    bodyColumn->addWidget(m_advanced);
    bodyColumn->addStretch(1);
    m_scroll->setWidget(m_body);
    m_scroll->setWidgetResizable(true);
    // The body shows the window colour under the header and footer; the scroll area would paint its own.
    m_body->setObjectName(QStringLiteral("editorBody"));
    m_body->setAutoFillBackground(false);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    buildFooter();

    auto *column = new QVBoxLayout(this);
    // The 1 px margin leaves room for the border that paintEvent draws.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addLayout(tabRow);
    column->addWidget(separator(this));
    column->addWidget(m_scroll, 1);
    column->addWidget(separator(this));
    column->addWidget(m_footer);

    m_closeTimer->setSingleShot(true);
    m_closeTimer->setInterval(CLOSE_DELAY_MS);
    connect(m_closeTimer, &QTimer::timeout, this, [this] { done(QDialog::Accepted); });
    // A tab change writes the new tab into the shared state, then renders; render itself sets the
    // index back with signals blocked.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        m_state.activeTab = EditorTab(index);
        render();
    });
    const auto edited = [this] { render(); };
    connect(m_basic, &EditorBasicPage::edited, this, edited);
    connect(m_auth, &EditorAuthPage::edited, this, edited);
    connect(m_advanced, &EditorAdvancedPage::edited, this, edited);
    connect(m_advanced, &EditorAdvancedPage::forgetHostKeyRequested, this,
            &ConnectionEditorDialog::confirmForgetHostKey);
    connect(m_look, &WorkbenchLook::changed, this, &ConnectionEditorDialog::render);
    // A store change can alter the error banner, the connections list and the held host key, so it
    // triggers a full render.
    connect(&m_context.store, &ConnectionStore::changed, this, &ConnectionEditorDialog::render);
    // The close button calls done directly and skips reject's busy check. Esc and Cancel go
    // through reject.
    connect(m_close, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(m_cancel, &QPushButton::clicked, this, &ConnectionEditorDialog::reject);
    connect(m_test, &QPushButton::clicked, this, [this] { runTest(); });
    connect(m_save, &QPushButton::clicked, this, [this] { runSave(); });

    // Called last, after every connection is made, so the first render sees the finished layout.
    setFields(std::move(editing));
}

ConnectionEditorDialog::~ConnectionEditorDialog()
{
    // The backdrop is not a child of this dialog, so it is deleted here; deleting a null pointer
    // does nothing.
    delete m_backdrop;
}

void ConnectionEditorDialog::buildHeader()
{
    m_header->setObjectName(QStringLiteral("editorHeader"));
    m_icon->setFixedSize(ICON_BOX, ICON_BOX);
    m_close->setObjectName(QStringLiteral("editorCloseButton"));
    m_close->setText(QStringLiteral("✕"));
    m_close->setFlat(true);
    m_close->setAutoDefault(false);
    m_close->setFixedSize(32, 32);
    m_close->setCursor(Qt::PointingHandCursor);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(BODY_MARGIN, 18, 14, 10);
    row->setSpacing(12);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(m_close, 0, Qt::AlignTop);
}

void ConnectionEditorDialog::buildFooter()
{
    m_footer->setObjectName(QStringLiteral("editorFooter"));
    auto *row = new QHBoxLayout(m_footer);
    row->setContentsMargins(BODY_MARGIN, 12, BODY_MARGIN, 14);
    row->setSpacing(8);
    row->addWidget(m_escHint);
    row->addStretch(1);
    row->addWidget(m_cancel);
    row->addWidget(m_test);
    row->addWidget(m_save);
}

void ConnectionEditorDialog::reopen(std::optional<ConnectionRecord> editing)
{
    // Reuses this dialog: the fields reset to the new record first, then open shows it as
    // window-modal.
    setFields(std::move(editing));
    open();
}

void ConnectionEditorDialog::setFields(std::optional<ConnectionRecord> editing)
{
    // Stops any close that a previous save scheduled, so it cannot shut the reopened dialog.
    m_closeTimer->stop();
    // Bumping the counter makes runTest and runSave that started earlier throw away their results.
    ++m_opening;
    // The record's fingerprint is kept as the fallback for pinnedHostKey.
    m_hostKey = editing ? editing->hostKeyFingerprint : std::nullopt;
    m_state.open(editing);
    m_bannerState.reset();
    m_basic->load();
    render();
}

void ConnectionEditorDialog::reject()
{
    // Ignored while a test or save runs, so Esc and Cancel cannot close mid-request.
    if (busy())
        return;
    QDialog::reject();
}

// Every close, accepted or rejected, clears the password, private key and passphrase once the base
// class has finished, then renders so the pages show them empty.
void ConnectionEditorDialog::done(int result)
{
    m_closeTimer->stop();
    QDialog::done(result);
    m_state.fields.password.clear();
    m_state.fields.privateKey.clear();
    m_state.fields.passphrase.clear();
    render();
}

std::optional<QString> ConnectionEditorDialog::pinnedHostKey() const
{
    // A new connection has no pinned key. When editing, the store's current record comes first,
    // since it reflects a later forget. The fingerprint captured at open is used only when the
    // store no longer holds the record.
    if (!m_state.editing())
        return std::nullopt;
    if (const std::optional<ConnectionRecord> held = m_context.store.connection(m_state.editing()->id))
        return held->hostKeyFingerprint;
    return m_hostKey;
}

void ConnectionEditorDialog::setBanner(std::optional<Banner> banner)
{
    m_bannerState = std::move(banner);
}

void ConnectionEditorDialog::render()
{
    renderChrome();
    m_basic->render();
    m_auth->render();
    m_advanced->render(m_context.store.connections(), {pinnedHostKey(), m_forgetting});
    {
        // Blocks currentChanged while the index is set, so render does not call itself again
        // through the tab handler.
        const QSignalBlocker blocker(m_tabs);
        m_tabs->setCurrentIndex(int(m_state.activeTab));
    }
    m_basic->setVisible(m_state.activeTab == EditorTab::Basic);
    m_auth->setVisible(m_state.activeTab == EditorTab::Auth);
    m_advanced->setVisible(m_state.activeTab == EditorTab::Advanced);
    renderBanners();
    renderButtons();
    // The fit comes last, once visibility and banners are settled, because the measured heights
    // depend on them.
    fitToContent();
}

void ConnectionEditorDialog::renderChrome()
{
    const ThemeColors &colors = m_look->colors();
    const bool editing = m_state.isEditing();
    m_title->setText(
        m_look->t(editing ? QStringLiteral("sshModalEditTitle") : QStringLiteral("sshModalCreateTitle")));
    m_subtitle->setText(m_look->t(editing ? QStringLiteral("sshModalEditSubtitle")
                                          : QStringLiteral("sshModalCreateSubtitle")));
    setWindowTitle(m_title->text());
    setAccessibleName(m_title->text());
    setAccessibleDescription(m_subtitle->text());
    restyle(m_title, editorstyle::textSheet(*m_look, colors.text.color, 3, 650));
    restyle(m_subtitle, editorstyle::textSheet(*m_look, colors.textSecondary.color, -1));
    m_icon->setPixmap(headerIcon(colors));
    m_close->setAccessibleName(m_look->t(QStringLiteral("closeDialog")));
    m_close->setToolTip(m_close->accessibleName());
    restyle(m_close, QStringLiteral("font-size: %1px; padding: 0;").arg(m_look->fontSize(1)));

    const QStringList tabKeys {QStringLiteral("sshTabBasic"), QStringLiteral("sshTabAuth"),
                               QStringLiteral("sshTabAdvanced")};
    for (int i = 0; i < tabKeys.size(); ++i) {
        m_tabs->setTabText(i, m_look->t(tabKeys[i]));
        m_tabs->setAccessibleTabName(i, m_tabs->tabText(i));
    }
    m_tabs->setAccessibleName(m_title->text());
    restyle(m_tabs,
            QStringLiteral("QTabBar::tab { padding: 8px 14px 9px 14px; font-weight: 500; }"
                           " QTabBar::tab:selected { color: %1; border-bottom: 2px solid %1; }")
                .arg(colors.accent.color.name()));

    m_escHint->setText(
        m_look->t(QStringLiteral("pressEscToClose"), {{QStringLiteral("key"), QStringLiteral("Esc")}}));
    restyle(m_escHint, editorstyle::textSheet(*m_look, colors.textDim.color, -2));
    restyle(m_body, QStringLiteral("#editorBody { background-color: %1; }").arg(colors.bgPrimary.qss()));
    m_cancel->setText(m_look->t(QStringLiteral("cancel")));
    m_cancel->setAccessibleName(m_cancel->text());
}

void ConnectionEditorDialog::renderBanners()
{
    const ThemeColors &colors = m_look->colors();
    const std::optional<QString> &storeError = m_context.store.state().error;
    m_storeError->setVisible(storeError.has_value());
    m_storeError->setText(storeError.value_or(QString()));
    restyle(m_storeError, editorstyle::boxSheet(*m_look, colors.red.color));

    m_banner->setVisible(m_bannerState.has_value());
    if (!m_bannerState)
        return;
    // Literal text, when present, wins over the translated key and its parameters.
    m_banner->setText(m_bannerState->literal.isEmpty() ? m_look->t(m_bannerState->key, m_bannerState->params)
                                                       : m_bannerState->literal);
    m_banner->setAccessibleName(m_banner->text());
    restyle(m_banner,
            editorstyle::boxSheet(*m_look, m_bannerState->success ? colors.green.color : colors.red.color));
}

void ConnectionEditorDialog::renderButtons()
{
    const ThemeColors &colors = m_look->colors();
    // While any operation runs, Cancel, Test and Save are all disabled.
    const bool working = busy();
    m_cancel->setEnabled(!working);
    m_test->setEnabled(!working);
    m_save->setEnabled(!working);
    m_test->setText(m_look->t(m_testing ? QStringLiteral("testing") : QStringLiteral("testConnection")));
    m_save->setText(m_look->t(m_submitting ? QStringLiteral("submitting") : QStringLiteral("save")));
    m_test->setAccessibleName(m_test->text());
    m_save->setAccessibleName(m_save->text());
    // Spinners start or stop only on a change of state, so repeated renders do not reset the arc's
    // angle to 0.
    if (m_testing && !m_testSpinner->running())
        m_testSpinner->start(colors.textSecondary.color);
    else if (!m_testing && m_testSpinner->running())
        m_testSpinner->stop();
    if (m_submitting && !m_saveSpinner->running())
        m_saveSpinner->start(colors.textDim.color);
    else if (!m_submitting && m_saveSpinner->running())
        m_saveSpinner->stop();
}

void ConnectionEditorDialog::fitToContent()
{
    // The body scrolls; the dialog is as tall as its content, but at most a share of the window under it.
    const int innerWidth = WIDTH - 2 - 2 * BODY_MARGIN;
    // The body's margins: a top of 24 - 4 = 20 plus a bottom of 24.
    int body = BODY_MARGIN - 4 + BODY_MARGIN;
    for (const QLabel *banner : {m_storeError, m_banner}) {
        if (!banner->isHidden())
            body += heightFor(banner, innerWidth) + BODY_SPACING;
    }
    // As tall as the tallest tab, so that switching tabs neither resizes nor moves the dialog.
    const QWidget *pages[] = {m_basic, m_auth, m_advanced};
    int tallest = 0;
    // Takes the maximum over all three pages, hidden or not.
    for (const QWidget *page : pages)
        tallest = std::max(tallest, heightFor(page, innerWidth));
    body += tallest;
    const int chrome =
        m_header->sizeHint().height() + m_tabs->sizeHint().height() + m_footer->sizeHint().height() + 4;

    // The cap is a share of the owner window's height or, without a parent, of the screen's
    // available height. A limit of 0 means no cap.
    int limit = 0;
    if (const QWidget *owner = parentWidget())
        limit = int(owner->window()->height() * MAX_HEIGHT_SHARE);
    else if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        limit = int(screen->availableGeometry().height() * MAX_HEIGHT_SHARE);
    const int height = limit > 0 ? std::min(chrome + body, limit) : chrome + body;
    // The size is set only when it changes, so renders that leave the height alone neither resize
    // nor recentre the dialog.
    if (minimumSize() != QSize(WIDTH, height) || maximumSize() != QSize(WIDTH, height)) {
        setFixedSize(WIDTH, height);
        // Recentres only while visible; showEvent centres the dialog when it first appears.
        if (isVisible())
            centreOverWindow();
    }
}

void ConnectionEditorDialog::centreOverWindow()
{
    if (const QWidget *owner = parentWidget()) {
        const QRect window = owner->window()->geometry();
        move(window.center() - QPoint(width() / 2, height() / 2));
    }
}

void ConnectionEditorDialog::showEvent(QShowEvent *event)
{
    // The fit comes before the centring, since centring uses the current size, and both happen
    // before the backdrop and the show.
    fitToContent();
    centreOverWindow();
    if (m_backdrop)
        m_backdrop->cover();
    QDialog::showEvent(event);
    // The name field gets focus only when the dialog opens on the Basic tab.
    if (m_state.activeTab == EditorTab::Basic)
        m_basic->nameInput()->setFocus();
}

void ConnectionEditorDialog::hideEvent(QHideEvent *event)
{
    if (m_backdrop)
        m_backdrop->hide();
    QDialog::hideEvent(event);
}

void ConnectionEditorDialog::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_look->colors();
    QPainter painter(this);
    painter.fillRect(rect(), colors.bgSecondary.color);
    painter.setPen(QPen(colors.border.color, 1));
    // The half-pixel inset puts the 1 px border on whole pixels inside the rect.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// Shared entry for test and save. It refuses while busy, and on failed validation it renders so
// the errors show. Otherwise it clears the store error and the banner, sets the caller's flag
// (m_testing or m_submitting) and renders, which disables the buttons and starts the spinner.
bool ConnectionEditorDialog::begin(bool &working)
{
    if (busy())
        return false;
    if (!m_state.validate()) {
        render();
        return false;
    }
    m_context.store.clearError();
    setBanner(std::nullopt);
    working = true;
    render();
    return true;
}

QCoro::Task<> ConnectionEditorDialog::runTest()
{
    if (!begin(m_testing))
        co_return;

    // A blank credential field of an existing connection tests with what the vault holds for it.
    const StoredCredentials stored = m_state.loadStoredCredentials(m_context.vault, true, true);
    const ConnectionForm form = m_state.buildForm(stored);
    // The dialog may be destroyed while the request is awaited; the QPointer goes null in that
    // case, and the coroutine then stops without touching members.
    QPointer<ConnectionEditorDialog> self(this);
    const quint64 opening = m_opening;
    const ApiEnvelope envelope = co_await m_context.store.testConnection(form);
    if (!self)
        co_return;
    // Cleared before the reopen check, so the buttons come back in either case.
    m_testing = false;
    // The dialog was reopened during the test; the result belongs to the old fields, so only the
    // button state is rendered.
    if (opening != m_opening) {
        render();
        co_return;
    }
    if (envelope.ok()) {
        if (const std::optional<QString> fingerprint = testedFingerprint(envelope))
            setBanner(Banner {true,
                              QStringLiteral("connectionTestSuccessHostKey"),
                              {{QStringLiteral("fingerprint"), *fingerprint}},
                              {}});
        else
            setBanner(Banner {true, QStringLiteral("connectionTestSuccess"), {}, {}});
    } else if (envelope.code == ApiEnvelope::NETWORK_ERROR) {
        setBanner(Banner {false, QStringLiteral("serverNetworkError"), {}, {}});
    } else {
        // The server's info goes in as literal text and is shown in place of the key. When that
        // info is empty, the "connectionTestFailed" text shows instead.
        setBanner(Banner {false, QStringLiteral("connectionTestFailed"), {}, envelope.info});
    }
    render();
}

QCoro::Task<> ConnectionEditorDialog::runSave()
{
    if (!begin(m_submitting))
        co_return;

    // Only what was typed goes on to the vault; a blank field keeps the stored credential as it is.
    const ConnectionForm form = m_state.buildForm();
    const bool editing = m_state.isEditing();
    QPointer<ConnectionEditorDialog> self(this);
    const quint64 opening = m_opening;
    const bool saved = editing ? co_await m_context.store.updateConnection(form)
                               : co_await m_context.store.createConnection(form);
    if (!self)
        co_return;
    m_submitting = false;
    // A failed save sets no banner here. A save that finishes after a reopen shows nothing and
    // does not close the reopened dialog.
    if (saved && opening == m_opening) {
        setBanner(Banner {true,
                          editing ? QStringLiteral("connectionSaveSuccess")
                                  : QStringLiteral("connectionCreateSuccess"),
                          {},
                          {}});
        // When the timer fires it calls done(Accepted).
        m_closeTimer->start();
    }
    render();
}

void ConnectionEditorDialog::confirmForgetHostKey()
{
    // A second request is ignored while a forget is running.
    if (!m_state.editing() || m_forgetting)
        return;
    const ConnectionRecord record =
        m_context.store.connection(m_state.editing()->id).value_or(*m_state.editing());
    const QString address = record.host + QLatin1Char(':') + QString::number(record.port);
    auto *box = new QMessageBox(
        QMessageBox::Warning, m_look->t(QStringLiteral("forgetHostKey")),
        m_look->t(QStringLiteral("forgetHostKeyConfirm"), {{QStringLiteral("address"), address}}),
        QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("forgetHostKeyConfirm"));
    // The box deletes itself on close, and open shows it without blocking this dialog.
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *forget =
        box->addButton(m_look->t(QStringLiteral("forgetHostKey")), QMessageBox::DestructiveRole);
    forget->setObjectName(QStringLiteral("confirmForgetHostKey"));
    forget->setAccessibleName(forget->text());
    QPushButton *cancel = box->addButton(m_look->t(QStringLiteral("cancel")), QMessageBox::RejectRole);
    cancel->setAccessibleName(cancel->text());
    // Cancel is the default, so Enter does not forget the key.
    box->setDefaultButton(cancel);
    // Only the forget button starts the request; any other choice just closes the box.
    connect(box, &QMessageBox::buttonClicked, this, [this, forget](QAbstractButton *clicked) {
        if (clicked == forget)
            runForgetHostKey();
    });
    box->open();
}

QCoro::Task<> ConnectionEditorDialog::runForgetHostKey()
{
    if (!m_state.editing() || m_forgetting)
        co_return;
    // While this is set, render passes it to the advanced page and confirmForgetHostKey refuses to
    // start again.
    m_forgetting = true;
    render();
    QPointer<ConnectionEditorDialog> self(this);
    const bool forgotten = co_await m_context.store.forgetHostKey(m_state.editing()->id);
    if (!self)
        co_return;
    m_forgetting = false;
    if (forgotten)
        m_hostKey.reset();
    render();
}

} // namespace brivane::client
