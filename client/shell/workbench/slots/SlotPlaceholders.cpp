#include "workbench/slots/SlotPlaceholders.h"

#include "root/ClientServices.h"
#include "theme/ThemePalettes.h"
#include "workbench/slots/WorkbenchSlots.h"
#include "workbench/state/FileBrowserAccess.h"
#include "workbench/state/WorkbenchLayout.h"
#include "widgets/WorkbenchLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace brivane::client {

namespace {

constexpr int HEADER_HEIGHT = 44;
constexpr int GLYPH_SIZE = 36;

WorkbenchLook *lookFor(ClientServices &services, QObject *owner)
{
    auto *look = new WorkbenchLook(services.language(), services.themes(), services.settings(), owner);
    return look;
}

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

} // namespace

PlaceholderView::PlaceholderView(WorkbenchLook *look, ContentSource content, QWidget *parent)
    : QWidget(parent), m_look(look), m_source(std::move(content))
{
    setObjectName(QStringLiteral("slotPlaceholder"));
    // Connected before the first refresh, so every later theme or language change recomputes the
    // title text.
    connect(look, &WorkbenchLook::changed, this, &PlaceholderView::refresh);
    refresh();
}

void PlaceholderView::refresh()
{
    m_content = m_source();
    setAccessibleName(m_content.title);
    update();
}

void PlaceholderView::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_look->colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The background depends on the surface kind: Primary and any other value keep bgPrimary,
    // Secondary takes bgSecondary, Input takes bgInput.
    QColor surface = colors.bgPrimary.color;
    if (m_content.surface == Surface::Secondary)
        surface = colors.bgSecondary.color;
    else if (m_content.surface == Surface::Input)
        surface = colors.bgInput.color;
    painter.fillRect(rect(), surface);

    QRect body = rect();
    if (m_content.header) {
        const QRect header(0, 0, width(), HEADER_HEIGHT);
        // The divider is drawn at the header's bottom row, y = 43.
        painter.fillRect(QRect(0, header.bottom(), width(), 1), colors.border.color);
        paintGlyph(painter, m_content.glyph, QRectF(16, (HEADER_HEIGHT - 16) / 2.0, 16, 16),
                   colors.accent.color);
        painter.setFont(m_look->font(0, QFont::DemiBold));
        painter.setPen(colors.text.color);
        // Elided to width - 58, the 42 px left inset plus the 16 px right inset, so the title
        // stays inside its box.
        painter.drawText(header.adjusted(42, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(m_content.title, Qt::ElideRight, width() - 58));
        body.setTop(HEADER_HEIGHT);
    }
    QColor faint = colors.textDim.color;
    faint.setAlphaF(0.5);
    const QPointF centre = QRectF(body).center();
    // The 36 px glyph is centred horizontally with its bottom edge on the body's centre. A
    // headerless view draws the title 8 px below that.
    paintGlyph(painter, m_content.glyph,
               QRectF(centre.x() - GLYPH_SIZE / 2.0, centre.y() - GLYPH_SIZE, GLYPH_SIZE, GLYPH_SIZE), faint);
    // With a header the title is already shown at the top, so it is drawn only in the headerless
    // case.
    if (!m_content.header) {
        painter.setFont(m_look->font(-1));
        painter.setPen(colors.textDim.color);
        painter.drawText(QRectF(body.left(), centre.y() + 8, body.width(), 24),
                         Qt::AlignHCenter | Qt::AlignTop, m_content.title);
    }
}

PlaceholderDialog::PlaceholderDialog(WorkbenchLook *look, const QString &titleKey, QWidget *parent)
    : QDialog(parent)
{
    // The dialog takes the look, so the look is deleted along with the dialog.
    look->setParent(this);
    setObjectName(QStringLiteral("placeholderDialog"));
    setWindowTitle(look->t(titleKey));
    setMinimumWidth(360);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(18);
    auto *title = new QLabel(look->t(titleKey), this);
    title->setProperty("textSize", QStringLiteral("title"));
    column->addWidget(title);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(look->t(key("cancel")), this);
    buttons->addWidget(close);
    column->addLayout(buttons);
    // Cancel rejects, which emits finished, and LayoutDialogs uses that signal to clear the open
    // flag.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

WorkbenchSlots WorkbenchSlots::withPlaceholders() const
{
    // Works on a copy, so factories the caller set stay as they are and only empty ones are
    // filled.
    WorkbenchSlots filled = *this;
    using Surface = PlaceholderView::Surface;
    using Content = PlaceholderView::Content;

    if (!filled.remoteFilePanel)
        filled.remoteFilePanel = [](const SlotContext &context, QWidget *parent) -> QWidget * {
            auto *look = lookFor(context.services, nullptr);
            const WorkbenchLayout *layout = &context.layout;
            auto *view = new PlaceholderView(
                look,
                [look, layout] {
                    // The content follows the active tab. Sftp leaves the switch and gets the
                    // fixed SFTP title below it.
                    switch (layout->state().activeTab) {
                    case ActivityTab::Servers:
                        return Content {Surface::Secondary, Glyph::Server, look->t(key("servers")), true};
                    case ActivityTab::Files:
                        return Content {Surface::Secondary, Glyph::Folder, look->t(key("files")), true};
                    case ActivityTab::Sftp:
                        break;
                    }
                    return Content {Surface::Secondary, Glyph::Transfer, QStringLiteral("SFTP"), true};
                },
                parent);
            look->setParent(view);
            // Links the view to the layout's change signal, since its content depends on the
            // active tab.
            view->refreshOn(layout, &WorkbenchLayout::changed);
            return view;
        };
    // titleKey is captured by value as a pointer to a string literal, which lives for the whole
    // program. A null key gives the fixed SFTP title.
    const auto simple = [](Surface surface, Glyph glyph, const char *titleKey, bool header) {
        return [=](const SlotContext &context, QWidget *parent) -> QWidget * {
            auto *look = lookFor(context.services, nullptr);
            auto *view = new PlaceholderView(
                look,
                [=] {
                    return Content {surface, glyph,
                                    titleKey ? look->t(key(titleKey)) : QStringLiteral("SFTP"), header};
                },
                parent);
            look->setParent(view);
            return view;
        };
    };
    if (!filled.terminalView)
        filled.terminalView = simple(Surface::Input, Glyph::Terminal, "terminal", false);
    if (!filled.fileEditor)
        filled.fileEditor = simple(Surface::Primary, Glyph::Files, "noOpenFile", false);
    if (!filled.localFilesPanel)
        filled.localFilesPanel = simple(Surface::Primary, Glyph::Transfer, nullptr, false);
    if (!filled.assistantPanel)
        filled.assistantPanel = simple(Surface::Secondary, Glyph::Sparkles, "aiAssistant", true);
    if (!filled.connectionEditor)
        filled.connectionEditor = [](const SlotContext &context, QWidget *parent) -> QDialog * {
            return new PlaceholderDialog(lookFor(context.services, nullptr), key("addSshConnection"), parent);
        };
    if (!filled.settingsDialog)
        filled.settingsDialog = [](const SlotContext &context, QWidget *parent) -> QDialog * {
            return new PlaceholderDialog(lookFor(context.services, nullptr), key("settings"), parent);
        };
    // Without a real file browser, the workbench still gets an object, a DetachedFileBrowser, for
    // the follower and the work area to use.
    if (!filled.fileBrowser)
        filled.fileBrowser = [](ClientServices &) -> std::unique_ptr<FileBrowserAccess> {
            return std::make_unique<DetachedFileBrowser>();
        };
    return filled;
}

} // namespace brivane::client
