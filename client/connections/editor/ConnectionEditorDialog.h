#pragma once

#include "editor/ConnectionEditorState.h"
#include "i18n/MessageTable.h"
#include "model/ConnectionRecord.h"
#include "views/ConnectionViewContext.h"

#include <QDialog>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QTabBar;
class QTimer;

namespace brivane::client {

class ButtonSpinner;
class EditorBackdrop;
class EditorAdvancedPage;
class EditorAuthPage;
class EditorBasicPage;
class WorkbenchLook;

// The modal dialog that creates an SSH connection or edits one: Basic, Authentication and Advanced tabs,
// a test through the service and a save through the connection store, which files the credential in the
// vault. Constructed for a new connection (no record) or for the record to edit; reopen() sets it up
// again for another, so one dialog can serve many openings.
class ConnectionEditorDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int WIDTH = 640;
    static constexpr qreal MAX_HEIGHT_SHARE = 0.85; // of the parent window
    static constexpr int CLOSE_DELAY_MS = 850; // after a successful save
    inline static const QString OBJECT_NAME = QStringLiteral("connectionEditorDialog");

    ConnectionEditorDialog(const ConnectionViewContext &context, std::optional<ConnectionRecord> editing,
                           QWidget *parent = nullptr);
    ~ConnectionEditorDialog() override;

    // Sets every field for the record (or for a new connection) and shows the dialog.
    void reopen(std::optional<ConnectionRecord> editing);

    const ConnectionEditorState &state() const { return m_state; }
    bool busy() const { return m_testing || m_submitting; }

    // The parts tests and other views reach for.
    QTabBar *tabBar() const { return m_tabs; }
    EditorBasicPage *basicPage() const { return m_basic; }
    EditorAuthPage *authPage() const { return m_auth; }
    EditorAdvancedPage *advancedPage() const { return m_advanced; }
    QPushButton *testButton() const { return m_test; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *closeButton() const { return m_close; }
    // The dialog's own banner; hidden when there is none.
    QLabel *banner() const { return m_banner; }
    QLabel *storeErrorBanner() const { return m_storeError; }

    // Escape and Cancel do nothing while a test or a save runs.
    void reject() override;
    // Closing forgets the typed secrets.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Banner
    {
        bool success = false;
        QString key;
        MessageParams params;
        QString literal; // the service's own words, when it gave some
    };

    void buildHeader();
    void buildFooter();
    void setFields(std::optional<ConnectionRecord> editing);
    void render();
    void renderChrome();
    void renderBanners();
    void renderButtons();
    void fitToContent();
    void centreOverWindow();
    void setBanner(std::optional<Banner> banner);
    std::optional<QString> pinnedHostKey() const;
    void confirmForgetHostKey();

    // Validates and clears the banners before a test or a save; false when it must not start.
    bool begin(bool &working);
    QCoro::Task<> runTest();
    QCoro::Task<> runSave();
    QCoro::Task<> runForgetHostKey();

    ConnectionViewContext m_context;
    WorkbenchLook *m_look;
    ConnectionEditorState m_state;
    std::optional<Banner> m_bannerState;
    bool m_testing = false;
    bool m_submitting = false;
    bool m_forgetting = false;
    // Counts openings, so that an answer that arrives after the dialog was opened again is not shown there.
    quint64 m_opening = 0;
    // The host key as this dialog last learnt it; the store's record wins while it holds the connection.
    std::optional<QString> m_hostKey;

    QWidget *m_header;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_subtitle;
    QPushButton *m_close;
    QTabBar *m_tabs;
    QScrollArea *m_scroll;
    QWidget *m_body;
    QLabel *m_storeError;
    QLabel *m_banner;
    EditorBasicPage *m_basic;
    EditorAuthPage *m_auth;
    EditorAdvancedPage *m_advanced;
    QWidget *m_footer;
    QLabel *m_escHint;
    QPushButton *m_cancel;
    QPushButton *m_test;
    QPushButton *m_save;
    ButtonSpinner *m_testSpinner;
    ButtonSpinner *m_saveSpinner;
    QTimer *m_closeTimer;
    // Over the parent window while the dialog is open; the window owns it.
    QPointer<EditorBackdrop> m_backdrop;
};

} // namespace brivane::client
