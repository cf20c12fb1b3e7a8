/*
 * Builds the assistant side panel: a header with the connection and terminal lines, a stack
 * switching between a start screen and the conversation, and a composer with gauge, send-key menu,
 * status, new-chat and history buttons, context-tag chips, pasted-image tiles and send/stop.
 * Changes of the agent store and the chat context flow into refresh methods that rebuild the
 * affected widgets. Typed text reaches the store through a debounce timer, and sends and stops go
 * through the run controller. syncBinding keeps the current conversation bound to the terminal of
 * the target connection while that connection is connected.
 */
#include "panel/ChatPanel.h"

#include "actions/ActionCardHandler.h"
#include "api/SignOutReset.h"
#include "context/ChatContextStore.h"
#include "conversation/AgentStore.h"
#include "panel/ComposerEdit.h"
#include "panel/ContextGauge.h"
#include "panel/HistoryEntries.h"
#include "storage/KeyValueStorage.h"
#include "theme/ThemePalettes.h"
#include "views/ConversationView.h"
#include "widgets/WorkbenchLook.h"

#include <QAction>
#include <QDateTime>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QSysInfo>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

#include <algorithm>

namespace brivane::client {

namespace {

const int kTagRowMaxHeight = 72;
const int kThumbnailSize = 64;

// Checks both the product name and the platform plugin name, case-insensitively, so a match in
// either one counts.
bool isMacPlatform()
{
    const QString name = QSysInfo::prettyProductName() + QGuiApplication::platformName();
    for (const char *word : {"Mac", "iPhone", "iPad", "iPod", "macOS", "cocoa"}) {
        if (name.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString commandKeyText()
{
    return isMacPlatform() ? QStringLiteral("Command + Enter") : QStringLiteral("Ctrl + Enter");
}

// Custom tags and any value not listed fall through to CTX.
QString tagWord(InputTagType type)
{
    switch (type) {
    case InputTagType::File:
        return QStringLiteral("FILE");
    case InputTagType::Project:
        return QStringLiteral("PROJ");
    case InputTagType::TerminalSelection:
        return QStringLiteral("TERM");
    case InputTagType::Custom:
        break;
    }
    return QStringLiteral("CTX");
}

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Later, as the click that removed a chip may still be running in it; out of the tree at once.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // Only the layout item is deleted at once; its widget was detached above and goes later.
        delete item;
    }
}

QPixmap thumbnailOf(const ImageAttachment &image)
{
    // Everything after the first comma of the data URL is taken as base64. With no comma, or with
    // bytes that do not load, the null pixmap is returned and the tile shows nothing.
    const qsizetype comma = image.dataUrl.indexOf(QLatin1Char(','));
    QPixmap pixmap;
    if (comma >= 0)
        pixmap.loadFromData(QByteArray::fromBase64(image.dataUrl.mid(comma + 1).toLatin1()));
    if (pixmap.isNull())
        return pixmap;
    // Expanding scale makes the shorter side 64 and keeps the aspect ratio, then the top-left
    // 64×64 is cut out. Example: a 200×100 image scales to 128×64 and keeps its left half.
    return pixmap
        .scaled(kThumbnailSize, kThumbnailSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
        .copy(0, 0, kThumbnailSize, kThumbnailSize);
}

} // namespace

ChatPanel::ChatPanel(ChatPanelDeps deps, QWidget *parent) : QWidget(parent), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("chatPanel"));
    setAttribute(Qt::WA_StyledBackground);
    // Send-on-Enter is on unless the stored value is exactly "false"; a missing key means on.
    m_sendOnEnter = m_deps.storage.get(SEND_ON_ENTER_KEY).value_or(QString()) != QLatin1String("false");

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    m_body = new QStackedWidget(this);
    m_startScreen = buildStartScreen();
    m_body->addWidget(m_startScreen);
    // Index 0 of the stack is the start screen and index 1 is the conversation; onStoreChanged
    // switches between them.
    m_conversation = new ConversationView(m_deps.look, m_deps.profile, m_deps.cards.handler(), m_body);
    m_conversation->setAccessibleName(QStringLiteral("conversation"));
    m_body->addWidget(m_conversation);
    column->addWidget(m_body, 1);
    column->addWidget(buildComposer());

    m_inputTimer.setSingleShot(true);
    m_inputTimer.setInterval(INPUT_DEBOUNCE_MS);
    // Each keystroke restarts the single-shot timer, so the text is pushed to the store only after
    // typing pauses for INPUT_DEBOUNCE_MS.
    connect(&m_inputTimer, &QTimer::timeout, this, &ChatPanel::pushInputText);

    connect(&m_deps.store, &AgentStore::changed, this, &ChatPanel::onStoreChanged);
    connect(&m_deps.context, &ChatContextStore::changed, this, &ChatPanel::onContextChanged);
    connect(&m_deps.controller, &ChatRunController::busyChanged, this, &ChatPanel::refreshControls);
    connect(&m_deps.cards, &ActionCardHandler::failed, this, &ChatPanel::showStatus);
    connect(&m_deps.look, &WorkbenchLook::changed, this, [this] {
        restyleAll();
        retranslate();
    });

    if (m_deps.reset) {
        // On a sign-out reset, the panel drops its pasted images, its pending and pushed input,
        // the composer text and the status, then redraws.
        m_leaveReset = m_deps.reset->add({{}, [this] {
                                              m_images.clear();
                                              m_inputTimer.stop();
                                              m_pushedInput.clear();
                                              m_composer->clear();
                                              showStatus(QString());
                                              refreshImages();
                                              refreshControls();
                                          }});
    }

    // Seeds every part from the current state; retranslate already calls onStoreChanged, and
    // onContextChanged fills the binding, tags and gauge.
    restyleAll();
    retranslate();
    onStoreChanged();
    onContextChanged();
}

ChatPanel::~ChatPanel()
{
    // Calls the callable that add returned in the constructor, if there is one.
    if (m_leaveReset)
        m_leaveReset();
}

QWidget *ChatPanel::buildHeader()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("chatConnectionBar"));
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(14, 8, 14, 8);
    column->setSpacing(2);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_connectionDot = new QLabel(bar);
    m_connectionDot->setFixedSize(8, 8);
    m_connectionText = new QLabel(bar);
    m_connectionText->setObjectName(QStringLiteral("chatConnectionText"));
    m_connectionText->setTextFormat(Qt::PlainText);
    m_connectionText->setMinimumWidth(0);
    m_connectionText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_connectionDot);
    row->addWidget(m_connectionText, 1);
    column->addLayout(row);
    m_terminalLine = new QLabel(bar);
    m_terminalLine->setObjectName(QStringLiteral("chatTerminalLine"));
    m_terminalLine->setTextFormat(Qt::PlainText);
    m_terminalLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_terminalLine);
    return bar;
}

QWidget *ChatPanel::buildStartScreen()
{
    auto *screen = new QWidget(this);
    auto *column = new QVBoxLayout(screen);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    column->addStretch(1);
    m_startHeading = new QLabel(screen);
    m_startHeading->setObjectName(QStringLiteral("chatStartHeading"));
    m_startHeading->setAlignment(Qt::AlignCenter);
    m_startText = new QLabel(screen);
    m_startText->setObjectName(QStringLiteral("chatStartText"));
    m_startText->setAlignment(Qt::AlignCenter);
    m_startText->setWordWrap(true);
    column->addWidget(m_startHeading);
    column->addWidget(m_startText);
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    // Four prompts fill a 2×2 grid: row i/2, column i%2. retranslate indexes its four prompt keys
    // by the same position, so the count must not exceed four.
    for (int i = 0; i < 4; ++i) {
        auto *prompt = new QPushButton(screen);
        prompt->setObjectName(QStringLiteral("chatQuickPrompt"));
        prompt->setCursor(Qt::PointingHandCursor);
        // The prompt's current text is read at click time, so the prompt inserts whatever
        // retranslate last set.
        connect(prompt, &QPushButton::clicked, this, [this, prompt] { usePrompt(prompt->text()); });
        grid->addWidget(prompt, i / 2, i % 2);
        m_prompts.append(prompt);
    }
    column->addLayout(grid);
    column->addStretch(2);
    return screen;
}

QWidget *ChatPanel::buildComposer()
{
    m_composerBox = new QWidget(this);
    m_composerBox->setObjectName(QStringLiteral("chatComposerBlock"));
    auto *column = new QVBoxLayout(m_composerBox);
    column->setContentsMargins(12, 8, 12, 12);
    column->setSpacing(6);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    m_gauge = new QLabel(m_composerBox);
    m_gauge->setObjectName(QStringLiteral("chatContextGauge"));
    m_sendKey = new QToolButton(m_composerBox);
    m_sendKey->setObjectName(QStringLiteral("chatSendKey"));
    m_sendKey->setPopupMode(QToolButton::InstantPopup);
    m_sendKeyMenu = new QMenu(m_sendKey);
    m_sendKey->setMenu(m_sendKeyMenu);
    // The menu is rebuilt on every opening, so its checks follow m_sendOnEnter.
    connect(m_sendKeyMenu, &QMenu::aboutToShow, this, &ChatPanel::fillSendKeyMenu);
    m_status = new QLabel(m_composerBox);
    m_status->setObjectName(QStringLiteral("chatStatus"));
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_newChat = new QPushButton(m_composerBox);
    m_newChat->setObjectName(QStringLiteral("chatNewChat"));
    connect(m_newChat, &QPushButton::clicked, this, [this] {
        // Without a current agent the click does nothing.
        if (m_deps.store.state().currentAgentId)
            m_deps.store.newConversation(*m_deps.store.state().currentAgentId);
    });
    m_history = new QToolButton(m_composerBox);
    m_history->setObjectName(QStringLiteral("chatHistory"));
    m_history->setPopupMode(QToolButton::InstantPopup);
    m_history->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_historyMenu = new QMenu(m_history);
    m_history->setMenu(m_historyMenu);
    // The menu is first filled from the sessions already known, then filled again once a fresh
    // session list has loaded.
    connect(m_historyMenu, &QMenu::aboutToShow, this, [this] {
        fillHistoryMenu();
        QCoro::connect(m_deps.store.loadChatSessions(), this, [this] { fillHistoryMenu(); });
    });
    top->addWidget(m_gauge);
    top->addWidget(m_sendKey);
    top->addWidget(m_status, 1);
    top->addWidget(m_newChat);
    top->addWidget(m_history);
    column->addLayout(top);

    m_tagScroll = new QScrollArea(m_composerBox);
    m_tagScroll->setObjectName(QStringLiteral("chatTagScroll"));
    m_tagScroll->setWidgetResizable(true);
    m_tagScroll->setFrameShape(QFrame::NoFrame);
    m_tagScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tagRow = new QWidget(m_tagScroll);
    m_tagRow->setObjectName(QStringLiteral("chatTagRow"));
    auto *tagLayout = new QVBoxLayout(m_tagRow);
    tagLayout->setContentsMargins(0, 0, 0, 0);
    tagLayout->setSpacing(4);
    m_tagScroll->setWidget(m_tagRow);
    column->addWidget(m_tagScroll);

    m_imageRow = new QWidget(m_composerBox);
    auto *imageLayout = new QHBoxLayout(m_imageRow);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    imageLayout->setSpacing(6);
    column->addWidget(m_imageRow);

    m_composer = new ComposerEdit(m_composerBox);
    m_composer->setObjectName(QStringLiteral("chatComposer"));
    m_composer->setMinimumHeight(132);
    m_composer->setMaximumHeight(230);
    // The composer starts in the mode read from storage; setSendOnEnter keeps the two in step
    // afterwards.
    m_composer->setSendOnEnter(m_sendOnEnter);
    connect(m_composer, &ComposerEdit::sendRequested, this, &ChatPanel::send);
    connect(m_composer, &ComposerEdit::imagesPasted, this, &ChatPanel::addImages);
    connect(m_composer, &QPlainTextEdit::textChanged, this, [this] {
        m_inputTimer.start();
        refreshControls();
    });
    column->addWidget(m_composer);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_send = new QPushButton(m_composerBox);
    m_send->setObjectName(QStringLiteral("chatSend"));
    m_send->setDefault(false);
    connect(m_send, &QPushButton::clicked, this, &ChatPanel::send);
    m_stop = new QPushButton(m_composerBox);
    m_stop->setObjectName(QStringLiteral("chatStop"));
    connect(m_stop, &QPushButton::clicked, this, &ChatPanel::stop);
    bottom->addWidget(m_send);
    bottom->addWidget(m_stop);
    column->addLayout(bottom);
    return m_composerBox;
}

void ChatPanel::restyleAll()
{
    const ThemeColors &c = m_deps.look.colors();
    const int size = m_deps.look.uiFontSize();
    // The first .arg fills %1–%9 and the second fills the five remaining placeholders, %10–%14, in
    // order.
    restyle(
        this,
        QStringLiteral(
            "brivane--client--ChatPanel { background: %1; color: %2; font-size: %3px; }"
            "#chatConnectionBar { background: %4; border-bottom: 1px solid %5; }"
            "#chatConnectionText { color: %6; }"
            "#chatTerminalLine { color: %13; font-size: %12px; }"
            "#chatStartHeading { color: %2; font-size: %7px; font-weight: 600; }"
            "#chatStartText, #chatStatus { color: %6; }"
            "#chatQuickPrompt { background: %4; color: %2; border: 1px solid %5; border-radius: 8px;"
            " padding: 10px; text-align: left; }"
            "#chatQuickPrompt:hover { background: %8; }"
            "#chatComposerBlock { background: %4; border-top: 1px solid %5; }"
            "#chatComposer { background: %9; color: %2; border: 1px solid %5; border-radius: 8px;"
            " padding: 6px; }"
            "#chatComposer:focus { border-color: %10; }"
            "#chatTagScroll, #chatTagRow { background: transparent; }"
            "#chatTag { background: %11; border-radius: 6px; }"
            "#chatTagWord { color: %10; font-weight: 700; font-size: %12px; }"
            "QToolButton, #chatNewChat { background: transparent; color: %6; border: 1px solid transparent;"
            " border-radius: 6px; padding: 3px 6px; }"
            "QToolButton:hover, #chatNewChat:hover { background: %8; color: %2; }"
            "#chatNewChat:disabled { color: %13; }"
            "QToolButton::menu-indicator { image: none; width: 0; }"
            "#chatSend { background: %10; color: white; border: none; border-radius: 6px; padding: 6px 16px;"
            " font-weight: 600; }"
            "#chatSend:disabled { background: %8; color: %13; }"
            "#chatStop { background: %14; color: white; border: none; border-radius: 6px; padding: 6px 16px;"
            " font-weight: 600; }")
            .arg(c.bgPrimary.css, c.text.css, QString::number(size), c.bgSecondary.css, c.border.css,
                 c.textSecondary.css, QString::number(m_deps.look.fontSize(6)), c.bgHover.css, c.bgInput.css)
            .arg(c.accent.css, c.accentSoft.css, QString::number(m_deps.look.fontSize(-3)), c.textDim.css,
                 c.red.css));
    refreshConnectionBar();
    refreshGauge();
}

void ChatPanel::retranslate()
{
    const WorkbenchLook &look = m_deps.look;
    const QStringList promptKeys {QStringLiteral("inspectServer"), QStringLiteral("analyzeLogs"),
                                  QStringLiteral("deployApp"), QStringLiteral("troubleshoot")};
    for (int i = 0; i < m_prompts.size(); ++i) {
        m_prompts[i]->setText(look.t(promptKeys[i]));
        m_prompts[i]->setAccessibleName(look.t(promptKeys[i]));
    }
    m_history->setText(look.t(QStringLiteral("chatHistory")));
    m_history->setToolTip(look.t(QStringLiteral("history")));
    m_history->setAccessibleName(look.t(QStringLiteral("chatHistory")));
    m_newChat->setText(QStringLiteral("+ ") + look.t(QStringLiteral("newChat")));
    m_newChat->setAccessibleName(look.t(QStringLiteral("newChat")));
    m_send->setText(look.t(QStringLiteral("send")));
    m_send->setAccessibleName(look.t(QStringLiteral("send")));
    m_stop->setText(look.t(QStringLiteral("stop")));
    m_stop->setToolTip(look.t(QStringLiteral("stop")));
    m_stop->setAccessibleName(look.t(QStringLiteral("stop")));
    m_sendKey->setToolTip(look.t(QStringLiteral("chooseSendShortcut")));
    m_sendKey->setAccessibleName(look.t(QStringLiteral("chooseSendShortcut")));
    // The send-key button shows the current mode, naming Command or Ctrl by platform for the
    // shortcut mode.
    m_sendKey->setText(m_sendOnEnter ? look.t(QStringLiteral("enterToSend"))
                                     : look.t(QStringLiteral("shortcutToSend"),
                                              {{QStringLiteral("key"), commandKeyText()}}));
    // Sized for their text in the font the sheets give them; the window's sheet may style tool buttons
    // narrower.
    for (QAbstractButton *button : std::initializer_list<QAbstractButton *> {m_sendKey, m_newChat, m_history}) {
        button->ensurePolished();
        // Minimum width is the text advance plus 18 px for padding and border, measured after
        // polishing so the style sheet's font applies.
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 18);
    }
    m_composer->setAccessibleName(look.t(QStringLiteral("assistantComposer")));
    if (m_sendOnEnter)
        m_composer->setPlaceholderText(look.t(isMacPlatform() ? QStringLiteral("askPlaceholderMac")
                                                              : QStringLiteral("askPlaceholderCtrl")));
    else
        m_composer->setPlaceholderText(
            look.t(QStringLiteral("askPlaceholderMode"), {{QStringLiteral("key"), commandKeyText()}}));
    m_conversation->setAccessibleName(look.t(QStringLiteral("assistantConversation")));
    refreshConnectionBar();
    refreshControls();
    refreshGauge();
    refreshTags();
    refreshImages();
    onStoreChanged();
}

void ChatPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Agents are fetched at most once per panel, on the first show, and only when the store has
    // none yet.
    if (m_agentsFetched)
        return;
    m_agentsFetched = true;
    if (m_deps.store.state().agents.isEmpty())
        QCoro::connect(m_deps.store.fetchAgents(), this, [] {});
}

void ChatPanel::setHostTerminal(const std::optional<QString> &terminalSessionId)
{
    // An unchanged terminal does not rebind or redraw.
    if (m_hostTerminal == terminalSessionId)
        return;
    m_hostTerminal = terminalSessionId;
    refreshTargets();
}

void ChatPanel::refreshTargets()
{
    syncBinding();
    refreshConnectionBar();
}

bool ChatPanel::busy() const
{
    return m_deps.controller.busy() || m_deps.store.state().isLoading;
}

std::optional<QString> ChatPanel::targetTerminal() const
{
    // The live terminal the targets report comes first; the panel's own host terminal is the
    // fallback.
    if (m_deps.targets.targetTerminal) {
        if (std::optional<QString> live = m_deps.targets.targetTerminal())
            return live;
    }
    return m_hostTerminal;
}

std::optional<ServerFacts> ChatPanel::shownConnection() const
{
    // An active binding decides what is shown. If the connections no longer list its id, facts are
    // rebuilt from the binding and marked disconnected.
    if (const auto &binding = m_deps.context.state().activeBinding) {
        if (m_deps.targets.connection) {
            if (std::optional<ServerFacts> known = m_deps.targets.connection(binding->connectionId))
                return known;
        }
        ServerFacts facts {binding->connectionId, binding->connectionName, binding->host,
                           binding->port,         binding->username,       false};
        return facts;
    }
    if (m_deps.targets.targetConnection)
        return m_deps.targets.targetConnection();
    return std::nullopt;
}

void ChatPanel::onStoreChanged()
{
    const AgentStore::State &state = m_deps.store.state();
    // The session list is reloaded only when the current agent changes to a set value.
    if (state.currentAgentId != m_listedAgentId) {
        m_listedAgentId = state.currentAgentId;
        if (m_listedAgentId)
            QCoro::connect(m_deps.store.loadChatSessions(), this, [] {});
    }
    const ChatSession *session = m_deps.store.currentSession();
    const bool showMessages = session && !session->messages.isEmpty();
    m_startHeading->setText(session ? QStringLiteral("Brivane AI")
                                    : m_deps.look.t(QStringLiteral("startChat")));
    m_startText->setText(session ? m_deps.look.t(QStringLiteral("aiTagline"))
                                 : m_deps.look.t(QStringLiteral("startChatDesc")));
    m_body->setCurrentWidget(showMessages ? static_cast<QWidget *>(m_conversation) : m_startScreen);
    const std::optional<QString> sessionId = session ? std::optional<QString>(session->id) : std::nullopt;
    m_conversation->setMessages(session ? session->messages : QList<ChatMessage>());
    // Scrolls to the end on a switch of conversation, and on every change while messages are
    // shown.
    if (sessionId != m_shownSessionId || showMessages)
        m_conversation->scrollToEnd();
    // A new conversation may need a different terminal binding.
    if (sessionId != m_shownSessionId) {
        m_shownSessionId = sessionId;
        syncBinding();
    }
    // The send emptied the stored text: the composer follows, unless the user typed since.
    if (state.inputText.isEmpty() && !m_pushedInput.isEmpty() && !m_inputTimer.isActive()) {
        m_pushedInput.clear();
        m_composer->clear();
    }
    refreshControls();
    refreshGauge();
}

void ChatPanel::onContextChanged()
{
    syncBinding();
    refreshConnectionBar();
    refreshTags();
    refreshGauge();
}

void ChatPanel::syncBinding()
{
    ChatContextStore &context = m_deps.context;
    const ChatSession *session = m_deps.store.currentSession();
    const std::optional<QString> terminal = targetTerminal();
    const auto &binding = context.state().activeBinding;
    // With no target terminal, the current conversation's binding is dropped and nothing else
    // happens.
    if (!terminal) {
        // Only a binding of this conversation: unbinding emits a change, which comes back here.
        if (session && binding && context.state().bindings.contains(session->id))
            context.unbindTerminal(session->id);
        return;
    }
    if (!session)
        return;
    // Returns early when the conversation is already bound to this terminal, so repeated calls
    // make no change.
    if (binding && binding->chatSessionId == session->id && binding->terminalSessionId == *terminal)
        return;
    const std::optional<ServerFacts> target =
        m_deps.targets.targetConnection ? m_deps.targets.targetConnection() : std::nullopt;
    // Binding needs a connected target connection; a terminal whose connection is unknown or
    // disconnected stays unbound.
    if (!target || !target->connected)
        return;
    context.bindTerminal(session->id, *terminal,
                         {target->connectionId, target->name, target->host, target->port, target->username});
    qInfo().noquote() << "[RightSidebar] Auto-bound to:" << target->name;
}

void ChatPanel::refreshConnectionBar()
{
    const std::optional<ServerFacts> server = shownConnection();
    const ThemeColors &c = m_deps.look.colors();
    QString text = m_deps.look.t(QStringLiteral("aiOpsKicker"));
    bool connected = false;
    if (server) {
        connected = server->connected;
        // Builds, for example, "kicker  name · user · SSH 22", with " · disconnected" appended
        // when the server is not connected.
        text += QStringLiteral("  ") + server->displayName() + QStringLiteral(" · ") + server->username +
            QStringLiteral(" · SSH ") + QString::number(server->port);
        if (!connected)
            text += QStringLiteral(" · ") + m_deps.look.t(QStringLiteral("disconnected"));
    }
    m_connectionText->setText(text);
    const auto &binding = m_deps.context.state().activeBinding;
    const ChatSession *session = m_deps.store.currentSession();
    // The conversation's terminal, or, before it has one, the terminal its first send will bind.
    const bool bound = binding && session && binding->chatSessionId == session->id;
    std::optional<QString> workName;
    if (bound) {
        workName = binding->connectionName;
    } else if (targetTerminal()) {
        const std::optional<ServerFacts> target =
            m_deps.targets.targetConnection ? m_deps.targets.targetConnection() : std::nullopt;
        if (target && target->connected)
            workName = target->displayName();
    }
    const QString terminalLine = workName
        ? m_deps.look.t(QStringLiteral("assistantBoundTerminal"), {{QStringLiteral("name"), *workName}})
        : m_deps.look.t(QStringLiteral("assistantNoTerminal"));
    m_connectionText->setAccessibleName(text);
    m_terminalLine->setText(terminalLine);
    m_terminalLine->setAccessibleName(terminalLine);
    if (bound)
        m_terminalLine->setToolTip(binding->terminalSessionId);
    else
        m_terminalLine->setToolTip(QString());
    // The dot is hidden when no server is shown, green when connected and dim otherwise.
    m_connectionDot->setVisible(server.has_value());
    m_connectionDot->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 4px;").arg(connected ? c.green.css : c.textDim.css));
}

void ChatPanel::refreshControls()
{
    const AgentStore::State &state = m_deps.store.state();
    const bool isBusy = busy();
    const bool hasAgent = state.currentAgentId.has_value();
    const bool hasContent = !m_composer->messageText().trimmed().isEmpty() || !m_images.isEmpty();
    // Sending needs text or at least one image, a current agent and no busy state; busy includes
    // the store loading.
    m_send->setEnabled(hasContent && hasAgent && !isBusy);
    m_send->setToolTip(m_deps.look.t(isBusy ? QStringLiteral("waitForCurrentTask") : QStringLiteral("send")));
    // Send and Stop swap on the controller running, not on busy, so a store load alone shows a
    // disabled Send instead of Stop.
    m_send->setVisible(!m_deps.controller.running());
    m_stop->setVisible(m_deps.controller.running());
    m_composer->setReadOnly(isBusy);
    const ChatSession *session = m_deps.store.currentSession();
    // New chat is offered only once the current conversation has messages, so an empty one is not
    // replaced by another empty one.
    const bool canStartNew = hasAgent && session && !session->messages.isEmpty() && !isBusy;
    m_newChat->setEnabled(canStartNew);
    m_newChat->setToolTip(
        m_deps.look.t(canStartNew ? QStringLiteral("newChat") : QStringLiteral("newChatDisabledEmpty")));
}

void ChatPanel::refreshTags()
{
    QVBoxLayout *layout = static_cast<QVBoxLayout *>(m_tagRow->layout());
    clearLayout(layout);
    const QList<InputTag> &tags = m_deps.context.state().inputTags;
    for (const InputTag &tag : tags) {
        auto *chip = new QWidget(m_tagRow);
        chip->setObjectName(QStringLiteral("chatTag"));
        chip->setAttribute(Qt::WA_StyledBackground);
        auto *row = new QHBoxLayout(chip);
        row->setContentsMargins(8, 3, 4, 3);
        row->setSpacing(6);
        auto *word = new QLabel(tagWord(tag.type), chip);
        word->setObjectName(QStringLiteral("chatTagWord"));
        auto *label = new QLabel(chip);
        label->setTextFormat(Qt::PlainText);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setText(QFontMetrics(label->font()).elidedText(tag.label, Qt::ElideMiddle, 240));
        label->setToolTip(tag.label);
        auto *remove = new QToolButton(chip);
        remove->setText(QStringLiteral("✕"));
        remove->setObjectName(QStringLiteral("chatTagRemove"));
        const QString removeName =
            m_deps.look.t(QStringLiteral("removeContextTag"), {{QStringLiteral("label"), tag.label}});
        remove->setToolTip(removeName);
        remove->setAccessibleName(removeName);
        // The lambda captures the tag's id, not the chip, so it still removes the right tag after
        // the chips are rebuilt.
        connect(remove, &QToolButton::clicked, this,
                [this, id = tag.id] { m_deps.context.removeInputTag(id); });
        row->addWidget(word);
        row->addWidget(label, 1);
        row->addWidget(remove);
        layout->addWidget(chip);
    }
    layout->addStretch(1);
    // The new chips are not shown yet, so the row's own size hint would leave them out.
    int height = 0;
    // Only widget items count; the stretch has none. Example: three 24 px chips with 4 px spacing
    // give 24+28+28 = 80, which is capped at 72, so the row scrolls.
    for (int i = 0; i < layout->count(); ++i) {
        if (QWidget *chip = layout->itemAt(i)->widget())
            height += chip->sizeHint().height() + (height > 0 ? layout->spacing() : 0);
    }
    m_tagScroll->setFixedHeight(std::min(kTagRowMaxHeight, height));
    m_tagScroll->setVisible(!tags.isEmpty());
}

void ChatPanel::refreshImages()
{
    QLayout *layout = m_imageRow->layout();
    clearLayout(layout);
    for (const ImageAttachment &image : m_images) {
        auto *tile = new QLabel(m_imageRow);
        tile->setFixedSize(kThumbnailSize, kThumbnailSize);
        tile->setPixmap(thumbnailOf(image));
        tile->setToolTip(image.name);
        tile->setAccessibleName(image.name);
        tile->setObjectName(QStringLiteral("chatImageTile"));
        tile->setStyleSheet(
            QStringLiteral("#chatImageTile { border: 1px solid %1; border-radius: 6px; }"
                           "#chatImageRemove { background: rgba(0, 0, 0, 0.6); color: white; border: none;"
                           " border-radius: 9px; padding: 0; font-size: 10px; }")
                .arg(m_deps.look.colors().border.css));
        auto *remove = new QToolButton(tile);
        remove->setText(QStringLiteral("✕"));
        remove->setObjectName(QStringLiteral("chatImageRemove"));
        remove->setToolTip(m_deps.look.t(QStringLiteral("removeAttachment")));
        remove->setAccessibleName(m_deps.look.t(QStringLiteral("removeAttachment")) + QStringLiteral(": ") +
                                  image.name);
        // The remove button sits 2 px from the tile's top-right corner: x = 64 − 20 = 44, size
        // 18×18.
        remove->setGeometry(kThumbnailSize - 20, 2, 18, 18);
        // Removing by id and then rebuilding runs inside the button's own click; clearLayout
        // defers its deletion for that reason.
        connect(remove, &QToolButton::clicked, this, [this, id = image.id] {
            m_images.removeIf([&id](const ImageAttachment &i) { return i.id == id; });
            refreshImages();
            refreshControls();
        });
        layout->addWidget(tile);
    }
    static_cast<QHBoxLayout *>(layout)->addStretch(1);
    m_imageRow->setVisible(!m_images.isEmpty());
}

void ChatPanel::refreshGauge()
{
    const ContextUsage usage =
        estimateContextUsage(m_composer->messageText(), m_deps.context.state().inputTags);
    const ThemeColors &c = m_deps.look.colors();
    // Critical usage is red, high usage yellow, and anything else dim.
    const QString colour = usage.level == ContextUsage::Level::Critical ? c.red.css
        : usage.level == ContextUsage::Level::High                      ? c.yellow.css
                                                                        : c.textDim.css;
    m_gauge->setText(m_deps.look.t(QStringLiteral("contextUsage")) +
                     QStringLiteral(" %1%").arg(usage.percent));
    m_gauge->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    m_gauge->setToolTip(m_deps.look.t(QStringLiteral("contextUsageTitle"),
                                      {{QStringLiteral("current"), QString::number(usage.characters)},
                                       {QStringLiteral("limit"), QString::number(ContextUsage::LIMIT)}}));
    m_gauge->setAccessibleName(m_gauge->toolTip());
}

void ChatPanel::fillHistoryMenu()
{
    m_historyMenu->clear();
    const AgentStore::State &state = m_deps.store.state();
    const QList<HistoryEntry> entries = historyEntries(state.sessions, state.currentSessionId);
    if (entries.isEmpty()) {
        m_historyMenu->addAction(m_deps.look.t(QStringLiteral("noHistory")))->setEnabled(false);
        return;
    }
    const QLocale locale;
    for (const HistoryEntry &entry : entries) {
        QString text = QFontMetrics(m_historyMenu->font()).elidedText(entry.title, Qt::ElideRight, 260);
        if (entry.current)
            text +=
                QStringLiteral("  [") + m_deps.look.t(QStringLiteral("historyCurrent")) + QStringLiteral("]");
        QString details = locale.toString(QDateTime::fromMSecsSinceEpoch(entry.time), QLocale::ShortFormat);
        if (entry.messageCount)
            details += QStringLiteral(" · %1").arg(*entry.messageCount);
        // Text after the tab is shown by QMenu in the right-hand column, here the short-format
        // date and the message count when known.
        QAction *action = m_historyMenu->addAction(text + QLatin1Char('\t') + details);
        action->setData(entry.sessionId);
        connect(action, &QAction::triggered, this, [this, id = entry.sessionId] {
            // Picking an entry loads that session's messages; the panel redraws from the store's
            // change signal.
            QCoro::connect(m_deps.store.loadSessionMessages(id), this, [] {});
        });
    }
}

void ChatPanel::fillSendKeyMenu()
{
    m_sendKeyMenu->clear();
    QAction *enter = m_sendKeyMenu->addAction(m_deps.look.t(QStringLiteral("enterToSend")));
    enter->setCheckable(true);
    enter->setChecked(m_sendOnEnter);
    connect(enter, &QAction::triggered, this, [this] { setSendOnEnter(true); });
    QAction *shortcut = m_sendKeyMenu->addAction(
        m_deps.look.t(QStringLiteral("shortcutToSend"), {{QStringLiteral("key"), commandKeyText()}}));
    shortcut->setCheckable(true);
    shortcut->setChecked(!m_sendOnEnter);
    connect(shortcut, &QAction::triggered, this, [this] { setSendOnEnter(false); });
}

void ChatPanel::setSendOnEnter(bool sendOnEnter)
{
    m_sendOnEnter = sendOnEnter;
    m_composer->setSendOnEnter(sendOnEnter);
    (void)m_deps.storage.set(SEND_ON_ENTER_KEY,
                             sendOnEnter ? QStringLiteral("true") : QStringLiteral("false"));
    retranslate();
}

void ChatPanel::pushInputText()
{
    m_inputTimer.stop();
    m_pushedInput = m_composer->messageText();
    // Skips the write when the store already holds this text.
    if (m_deps.store.state().inputText != m_pushedInput)
        m_deps.store.setInputText(m_pushedInput);
    refreshGauge();
}

void ChatPanel::usePrompt(const QString &text)
{
    m_composer->setPlainText(text);
    m_composer->setFocus();
    m_composer->moveCursor(QTextCursor::End);
}

void ChatPanel::addImages(const QList<ImageAttachment> &images)
{
    m_images.append(images);
    // Extra images beyond MAX_IMAGES are cut from the end, so the earliest attachments are kept.
    if (m_images.size() > MAX_IMAGES)
        m_images.resize(MAX_IMAGES);
    refreshImages();
    refreshControls();
}

void ChatPanel::showStatus(const QString &text)
{
    m_status->setText(QFontMetrics(m_status->font()).elidedText(text, Qt::ElideRight, 260));
    // The label is elided to 260 px; the tooltip keeps the full text, which statusText returns.
    m_status->setToolTip(text);
    m_status->setAccessibleName(text);
}

QString ChatPanel::terminalLineText() const
{
    return m_terminalLine->text();
}

QString ChatPanel::statusText() const
{
    return m_status->toolTip();
}

void ChatPanel::send()
{
    if (busy() || !m_deps.store.state().currentAgentId)
        return;
    // Pushes the pending text first, so the store holds what is about to be sent even if the
    // debounce had not fired.
    pushInputText();
    const QString text = m_composer->messageText().trimmed();
    if (text.isEmpty() && m_images.isEmpty())
        return;
    // The attachments are copied now, since the composer can change before the controller answers.
    const QList<ImageAttachment> images = m_images;
    showStatus(QString());
    QCoro::connect(m_deps.controller.send(text, {}, images), this,
                   [this](const ChatRunController::Outcome &outcome) {
                       // The composer and attachments are cleared only when the run actually
                       // started; otherwise the input stays and any error is shown.
                       if (outcome.started) {
                           m_images.clear();
                           m_pushedInput.clear();
                           m_composer->clear();
                           m_inputTimer.stop();
                           refreshImages();
                       } else if (!outcome.error.isEmpty()) {
                           showStatus(outcome.error);
                       }
                       refreshControls();
                   });
    // Redraws at once for the send in flight, and again when the outcome arrives.
    refreshControls();
}

void ChatPanel::stop()
{
    // Controls are refreshed at once and again once the stop has finished.
    QCoro::connect(m_deps.controller.stop(), this, [this] { refreshControls(); });
    refreshControls();
}

} // namespace brivane::client
