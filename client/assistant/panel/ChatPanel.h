#pragma once

#include "chat/ChatRunController.h"
#include "model/AssistantTypes.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace brivane::client {

class ActionCardHandler;
class AgentStore;
class ChatContextStore;
class ComposerEdit;
class ConversationView;
class KeyValueStorage;
class RuntimeProfile;
class SignOutReset;
class WorkbenchLook;

// What the chat panel works with. The stores and the controller outlive the panel.
struct ChatPanelDeps
{
    const WorkbenchLook &look;
    const RuntimeProfile &profile;
    KeyValueStorage &storage; // keeps the send-key choice
    AgentStore &store;
    ChatContextStore &context;
    ChatRunController &controller;
    ActionCardHandler &cards;
    ChatTargets targets; // the same view of the servers the controller sends with
    // With a reset, a sign-out (the user's or an expired one) drops the composer's images and text.
    SignOutReset *reset = nullptr;
};

// The assistant beside the terminals: the connection it works on, the current conversation, the composer
// with its context chips and pasted images, send and stop, a new conversation and the run history.
class ChatPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MAX_IMAGES = 6;
    static constexpr int INPUT_DEBOUNCE_MS = 90;
    static inline const QString SEND_ON_ENTER_KEY = QStringLiteral("sendOnEnter");

    explicit ChatPanel(ChatPanelDeps deps, QWidget *parent = nullptr);
    ~ChatPanel() override;

    // The terminal the workbench shows; the assistant falls back to it when the target connection has no
    // live terminal of its own.
    void setHostTerminal(const std::optional<QString> &terminalSessionId);
    std::optional<QString> hostTerminal() const { return m_hostTerminal; }
    // The connections or their terminals changed: the binding and the connection bar follow.
    void refreshTargets();

    // Starts the send flow with the composer's content (as the send key does).
    void send();
    void stop();
    // Appends pasted images, keeping the first MAX_IMAGES.
    void addImages(const QList<ImageAttachment> &images);
    const QList<ImageAttachment> &images() const { return m_images; }
    void setSendOnEnter(bool sendOnEnter);
    bool sendOnEnter() const { return m_sendOnEnter; }

    ComposerEdit *composer() const { return m_composer; }
    ConversationView *conversation() const { return m_conversation; }
    QMenu *historyMenu() const { return m_historyMenu; }
    QString statusText() const;
    // Which terminal the current conversation works in, as the panel shows it.
    QString terminalLineText() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildStartScreen();
    QWidget *buildComposer();
    void restyleAll();
    void retranslate();
    void onStoreChanged();
    void onContextChanged();
    void syncBinding();
    void refreshConnectionBar();
    void refreshControls();
    void refreshTags();
    void refreshImages();
    void refreshGauge();
    void fillHistoryMenu();
    void fillSendKeyMenu();
    void pushInputText();
    void showStatus(const QString &text);
    void usePrompt(const QString &text);
    bool busy() const;
    std::optional<ServerFacts> shownConnection() const;
    std::optional<QString> targetTerminal() const;

    ChatPanelDeps m_deps;
    std::optional<QString> m_hostTerminal;
    QList<ImageAttachment> m_images;
    bool m_sendOnEnter = true;
    bool m_agentsFetched = false;
    std::optional<QString> m_shownSessionId;
    std::optional<QString> m_listedAgentId;
    QString m_pushedInput;
    QTimer m_inputTimer;
    std::function<void()> m_leaveReset;

    QLabel *m_connectionDot = nullptr;
    QLabel *m_connectionText = nullptr;
    QLabel *m_terminalLine = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_startScreen = nullptr;
    QLabel *m_startHeading = nullptr;
    QLabel *m_startText = nullptr;
    QList<QPushButton *> m_prompts;
    ConversationView *m_conversation = nullptr;
    QLabel *m_gauge = nullptr;
    QToolButton *m_sendKey = nullptr;
    QMenu *m_sendKeyMenu = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_newChat = nullptr;
    QToolButton *m_history = nullptr;
    QMenu *m_historyMenu = nullptr;
    QScrollArea *m_tagScroll = nullptr;
    QWidget *m_tagRow = nullptr;
    QWidget *m_imageRow = nullptr;
    ComposerEdit *m_composer = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_stop = nullptr;
    QWidget *m_composerBox = nullptr;
};

} // namespace brivane::client
