/*
 * Builds and runs the modal, frameless settings dialog: a header, a section list, a stack of five
 * scrolling pages and a footer with cancel and two save buttons. The pages edit one
 * PendingSettings, which the dialog reloads from the stores when it is prepared, after a save and
 * on cancel; every edit re-checks whether the save buttons are enabled. A filter on the parent
 * window switches between a side-by-side layout and a compact one that fills the window, and keeps
 * the wide dialog centred. Entering the security section starts an audit request, and leaving it
 * or closing abandons that request. render refreshes every text and style.
 */
#include "settings/SettingsDialog.h"

#include "i18n/LanguageStore.h"
#include "settings/AboutPage.h"
#include "settings/AppearancePage.h"
#include "settings/DialogGrip.h"
#include "settings/GeneralPage.h"
#include "settings/SectionButton.h"
#include "settings/SecurityPage.h"
#include "settings/SettingsBackdrop.h"
#include "settings/SettingsMemory.h"
#include "settings/TerminalPage.h"
#include "theme/AppSettingsStore.h"
#include "theme/ThemePalettes.h"
#include "theme/ThemeStore.h"
#include "widgets/WorkbenchLook.h"
#include "workbench/state/WorkbenchBreakpoints.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>

namespace brivane::client {
namespace {

constexpr int PAGE_MARGIN = 28;
// Used in the compact layout. The top margin is always 6 smaller than the others.
constexpr int COMPACT_PAGE_MARGIN = 16;

QPushButton *footerButton(QWidget *parent, const QString &objectName)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    // Auto-default off, so pressing Enter does not press a footer button just because it has
    // focus.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// m_grip is built from *m_look, so it relies on m_look being declared before it.
SettingsDialog::SettingsDialog(const SettingsDialogContext &context, const QString &section, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_context(context),
      m_look(new WorkbenchLook(context.language, context.themes, context.settings, this)),
      m_audits(new RecentAuditStore(context.fetchAudits, this)),
      m_pending(PendingSettings::stored(context.language, context.settings)), m_title(new QLabel(this)),
      m_close(new QPushButton(this)), m_sectionList(new QScrollArea(this)), m_pages(new QStackedWidget(this)),
      m_cancel(nullptr), m_save(nullptr), m_saveAndClose(nullptr), m_grip(new DialogGrip(*m_look, this))
{
    setObjectName(OBJECT_NAME);
    setModal(true);
    // Without a parent there is no window to dim or follow: no backdrop, no filter, and arrange
    // always picks the wide layout.
    if (parent) {
        m_window = parent->window();
        m_backdrop = new SettingsBackdrop(m_window);
        m_window->installEventFilter(this);
    }

    m_header = new QWidget(this);
    m_header->setAttribute(Qt::WA_StyledBackground);
    buildHeader(m_header);

    // This holder has no parent until the scroll area takes it through setWidget below.
    auto *sections = new QWidget;
    sections->setObjectName(QStringLiteral("settingsSectionRow"));
    m_sectionRow = new QBoxLayout(QBoxLayout::TopToBottom, sections);
    m_sectionRow->setContentsMargins(10, 12, 10, 12);
    m_sectionRow->setSpacing(4);
    for (const SettingsSectionEntry &entry : settingsSections()) {
        auto *button = new SectionButton(*m_look, entry.section, sections);
        // Keyed by section; render, arrange and showEvent look the buttons up this way.
        m_sectionButtons.insert(entry.section, button);
        m_sectionRow->addWidget(button);
        // The section is captured by value, so each button enters its own section.
        connect(button, &SectionButton::clicked, this,
                [this, section = entry.section] { setSection(section); });
    }
    m_sectionRow->addStretch(1);
    m_sectionList->setObjectName(QStringLiteral("settingsSectionList"));
    m_sectionList->setWidget(sections);
    m_sectionList->setWidgetResizable(true);
    m_sectionList->setFrameShape(QFrame::NoFrame);

    m_general = new GeneralPage(*m_look, m_pending);
    m_appearance = new AppearancePage(*m_look, m_pending, context.themes);
    m_terminal = new TerminalPage(*m_look, m_pending, context.monospaceFamilies);
    m_security = new SecurityPage(*m_look, *m_audits, context.vault);
    m_about = new AboutPage(*m_look, context.profile, context.memory.updateCheck());
    // The order must match the SettingsSection values, because render selects the page with
    // int(m_section).
    for (QWidget *page : {static_cast<QWidget *>(m_general), static_cast<QWidget *>(m_appearance),
                          static_cast<QWidget *>(m_terminal), static_cast<QWidget *>(m_security),
                          static_cast<QWidget *>(m_about)})
        m_pages->addWidget(scrolling(page));
    m_pages->setObjectName(QStringLiteral("settingsPages"));

    m_footer = new QWidget(this);
    m_footer->setAttribute(Qt::WA_StyledBackground);
    buildFooter(m_footer);

    m_body = new QBoxLayout(QBoxLayout::LeftToRight);
    m_body->setSpacing(0);
    m_body->addWidget(m_sectionList);
    m_body->addWidget(m_pages, 1);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addLayout(m_body, 1);
    column->addWidget(m_footer);

    // Only these three pages edit pending values and emit edited.
    const auto edited = [this] { renderButtons(); };
    connect(m_general, &GeneralPage::edited, this, edited);
    connect(m_appearance, &AppearancePage::edited, this, edited);
    connect(m_terminal, &TerminalPage::edited, this, edited);
    connect(m_look, &WorkbenchLook::changed, this, &SettingsDialog::render);
    // The start size and start point are kept, so each drag step works from the total offset
    // rather than adding small steps.
    connect(m_grip, &DialogGrip::pressed, this, [this](QPoint global) {
        m_dragStartSize = size();
        m_dragStartPoint = global;
    });
    connect(m_grip, &DialogGrip::dragged, this, [this](QPoint global) {
        // The dialog resizes to what the memory returns, so the size shown is the size kept.
        m_context.memory.setSize(grippedSize(m_dragStartSize, global - m_dragStartPoint));
        resize(m_context.memory.size());
    });

    // prepare sets the section and pending values; arrange then lays out, renders and places the
    // dialog.
    prepare(settingsSectionNamed(section));
    arrange();
}

SettingsDialog::~SettingsDialog()
{
    // The backdrop's parent is the window, not the dialog, so the dialog must delete it itself.
    delete m_backdrop;
}

void SettingsDialog::buildHeader(QWidget *header)
{
    header->setObjectName(QStringLiteral("settingsHeader"));
    m_title->setParent(header);
    m_title->setObjectName(QStringLiteral("settingsTitle"));
    m_close->setParent(header);
    m_close->setObjectName(QStringLiteral("settingsCloseButton"));
    m_close->setText(QStringLiteral("✕"));
    m_close->setFlat(true);
    m_close->setAutoDefault(false);
    m_close->setFixedSize(32, 32);
    m_close->setCursor(Qt::PointingHandCursor);
    // The close button takes the same path as cancel.
    connect(m_close, &QPushButton::clicked, this, &SettingsDialog::reject);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(22, 12, 12, 12);
    row->addWidget(m_title, 1);
    row->addWidget(m_close);
}

void SettingsDialog::buildFooter(QWidget *footer)
{
    footer->setObjectName(QStringLiteral("settingsFooter"));
    m_cancel = footerButton(footer, QStringLiteral("settingsCancelButton"));
    m_save = footerButton(footer, QStringLiteral("settingsSaveButton"));
    m_saveAndClose = footerButton(footer, QStringLiteral("settingsSaveAndCloseButton"));
    m_saveAndClose->setProperty("variant", QStringLiteral("primary"));
    connect(m_cancel, &QPushButton::clicked, this, &SettingsDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &SettingsDialog::save);
    connect(m_saveAndClose, &QPushButton::clicked, this, &SettingsDialog::saveAndClose);
    auto *row = new QHBoxLayout(footer);
    // Room at the right for the resize grip.
    row->setContentsMargins(22, 12, 26, 14);
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(m_cancel);
    row->addWidget(m_save);
    row->addWidget(m_saveAndClose);
}

QWidget *SettingsDialog::scrolling(QWidget *page)
{
    // Horizontal scrolling is off, so pages are laid out to the visible width. arrange later
    // rewrites the holder's margins.
    auto *area = new QScrollArea;
    area->setObjectName(page->objectName() + QStringLiteral("Scroll"));
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("settingsPageHolder"));
    auto *margins = new QVBoxLayout(holder);
    margins->setContentsMargins(PAGE_MARGIN, PAGE_MARGIN - 6, PAGE_MARGIN, PAGE_MARGIN);
    margins->addWidget(page);
    area->setWidget(holder);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return area;
}

// Pending values are reloaded and the section is entered before the dialog opens.
void SettingsDialog::openAt(const QString &section)
{
    prepare(settingsSectionNamed(section));
    open();
}

void SettingsDialog::prepare(SettingsSection section)
{
    // Discards any pending edits in favour of the stored values.
    m_pending = PendingSettings::stored(m_context.language, m_context.settings);
    enter(section);
}

void SettingsDialog::setSection(SettingsSection section)
{
    // Clicking the current section again does nothing, so the audits are not fetched again.
    if (section == m_section)
        return;
    enter(section);
}

void SettingsDialog::enter(SettingsSection section)
{
    // Leaving security drops the audit request in flight.
    if (m_section == SettingsSection::Security && section != SettingsSection::Security)
        m_audits->abandon();
    m_section = section;
    // prepare reaches this even when the section is already Security, so reopening there calls the
    // hook and refreshes again.
    if (section == SettingsSection::Security) {
        if (m_context.vault.onSecurityEntered)
            m_context.vault.onSecurityEntered();
        m_audits->refresh();
    }
    render();
}

bool SettingsDialog::hasUnsavedChanges() const
{
    return m_pending.differsFrom(m_context.language, m_context.settings);
}

void SettingsDialog::save()
{
    // A failed save is only logged; the dialog stays usable.
    if (const Result<void> saved = m_pending.save(m_context.language, m_context.settings); !saved)
        qWarning("settings: %s", qUtf8Printable(saved.error()));
    // The store normalises what it keeps; the pending values follow it.
    m_pending = PendingSettings::stored(m_context.language, m_context.settings);
    render();
}

void SettingsDialog::saveAndClose()
{
    save();
    // Closes whether or not the save succeeded.
    accept();
}

void SettingsDialog::reject()
{
    // After a cancel, hasUnsavedChanges is false and the pages show the stored values again.
    m_pending = PendingSettings::stored(m_context.language, m_context.settings);
    QDialog::reject();
}

void SettingsDialog::done(int result)
{
    // accept and reject both end here, so the audit request is dropped however the dialog closes.
    // render afterwards updates the pages and the save buttons.
    m_audits->abandon();
    QDialog::done(result);
    render();
}

void SettingsDialog::render()
{
    const ThemeColors &colors = m_look->colors();
    m_title->setText(m_look->t(QStringLiteral("settings")));
    setWindowTitle(m_title->text());
    setAccessibleName(m_title->text());
    restyle(m_title,
            QStringLiteral("font-size: %1px; font-weight: 650; color: %2;")
                .arg(m_look->fontSize(3))
                .arg(colors.text.color.name()));
    m_close->setAccessibleName(m_look->t(QStringLiteral("closeDialog")));
    m_close->setToolTip(m_close->accessibleName());
    restyle(m_close, QStringLiteral("font-size: %1px; padding: 0;").arg(m_look->fontSize(1)));

    m_sectionList->setAccessibleName(m_title->text());
    for (SectionButton *button : std::as_const(m_sectionButtons)) {
        button->render();
        button->setCurrent(button->section() == m_section);
    }
    // The border lies on the list's bottom edge in compact mode, where the list sits above the
    // pages, and on its right edge otherwise.
    restyle(m_sectionList,
            QStringLiteral("#settingsSectionList, #settingsSectionRow { background-color: %1; }"
                           " #settingsSectionList { border: none; border-%2: 1px solid %3; }")
                .arg(colors.bgPrimary.qss(), m_compact ? QStringLiteral("bottom") : QStringLiteral("right"),
                     colors.border.qss()));
    restyle(m_pages,
            QStringLiteral("#settingsPageHolder { background-color: %1; }").arg(colors.bgSecondary.qss()));
    const QString rule =
        QStringLiteral("#%1 { background: transparent; border: none; border-%2: 1px solid %3; }");
    restyle(m_header, rule.arg(m_header->objectName(), QStringLiteral("bottom"), colors.border.qss()));
    restyle(m_footer, rule.arg(m_footer->objectName(), QStringLiteral("top"), colors.border.qss()));
    m_pages->setCurrentIndex(int(m_section));
    if (m_compact)
        m_sectionList->ensureWidgetVisible(m_sectionButtons.value(m_section), 8, 0);

    // Every page re-renders, including hidden ones, so switching sections shows current texts.
    m_general->render();
    m_appearance->render();
    m_terminal->render();
    m_security->render();
    m_about->render();

    m_cancel->setText(m_look->t(QStringLiteral("cancel")));
    m_save->setText(m_look->t(QStringLiteral("save")));
    m_saveAndClose->setText(m_look->t(QStringLiteral("saveAndClose")));
    for (QPushButton *button : {m_cancel, m_save, m_saveAndClose})
        button->setAccessibleName(button->text());
    m_grip->render();
    renderButtons();
    update();
}

void SettingsDialog::renderButtons()
{
    // The two save buttons are enabled only while the pending values differ from the stores.
    const bool unsaved = hasUnsavedChanges();
    m_save->setEnabled(unsaved);
    m_saveAndClose->setEnabled(unsaved);
}

void SettingsDialog::arrange()
{
    // Compact mode needs a parent window whose width usesCompactLayout accepts.
    m_compact = m_window && usesCompactLayout(m_window->width());
    m_body->setDirection(m_compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_sectionRow->setDirection(m_compact ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_sectionRow->setContentsMargins(m_compact ? 8 : 10, m_compact ? 6 : 12, m_compact ? 8 : 10,
                                     m_compact ? 6 : 12);
    for (SectionButton *button : std::as_const(m_sectionButtons))
        button->setSizePolicy(m_compact ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m_compact) {
        // Resets the limits left by the other mode before fixing the new one.
        m_sectionList->setMinimumWidth(0);
        m_sectionList->setMaximumWidth(QWIDGETSIZE_MAX);
        // A section button's 38 px plus 12 for the 6 + 6 row margins plus 8 spare gives 58 px.
        m_sectionList->setFixedHeight(m_sectionButtons.value(SettingsSection::General)->sizeHint().height() +
                                      12 + 8);
        m_sectionList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_sectionList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        m_sectionList->setMinimumHeight(0);
        m_sectionList->setMaximumHeight(QWIDGETSIZE_MAX);
        m_sectionList->setFixedWidth(SECTION_LIST_WIDTH);
        m_sectionList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_sectionList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    for (int i = 0; i < m_pages->count(); ++i) {
        if (auto *area = qobject_cast<QScrollArea *>(m_pages->widget(i)); area && area->widget()) {
            const int margin = m_compact ? COMPACT_PAGE_MARGIN : PAGE_MARGIN;
            // Compact mode gives 16 on the sides and bottom and 10 at the top; the wide layout
            // gives 28 and 22.
            area->widget()->layout()->setContentsMargins(margin, margin - 6, margin, margin);
        }
    }
    m_appearance->setCompact(m_compact);
    // The grip is hidden in compact mode, where the dialog simply fills the window.
    m_grip->setVisible(!m_compact);
    // The minimum is lifted in compact mode so the dialog can match a small window.
    setMinimumSize(m_compact ? QSize(0, 0) : SettingsMemory::MINIMUM_SIZE);
    render();
    place();
}

void SettingsDialog::place()
{
    if (m_compact && m_window) {
        // Covers the window exactly, at its global position.
        setGeometry(QRect(m_window->mapToGlobal(QPoint(0, 0)), m_window->size()));
        return;
    }
    // Wide layout: the remembered size, centred on the window.
    resize(m_context.memory.size());
    if (m_window)
        move(m_window->mapToGlobal(m_window->rect().center()) - QPoint(width() / 2, height() / 2));
}

bool SettingsDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Crossing the compact threshold rebuilds the layout; any other resize or move only
    // repositions, and only while visible.
    if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        const bool compact = usesCompactLayout(m_window->width());
        if (compact != m_compact)
            arrange();
        else if (isVisible())
            place();
    }
    return QDialog::eventFilter(watched, event);
}

void SettingsDialog::showEvent(QShowEvent *event)
{
    // Re-arranged on each show, since the window may have changed while the dialog was hidden.
    arrange();
    if (m_backdrop)
        m_backdrop->cover();
    QDialog::showEvent(event);
    // The focus starts on the current section rather than on the first button (the close button).
    m_sectionButtons.value(m_section)->setFocus(Qt::OtherFocusReason);
}

void SettingsDialog::hideEvent(QHideEvent *event)
{
    if (m_backdrop)
        m_backdrop->hide();
    QDialog::hideEvent(event);
}

void SettingsDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Inset 1 px so the grip sits inside the border paintEvent draws. raise keeps it above the
    // footer, which is laid out under it.
    m_grip->move(width() - DialogGrip::SIZE - 1, height() - DialogGrip::SIZE - 1);
    m_grip->raise();
}

void SettingsDialog::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_look->colors();
    QPainter painter(this);
    painter.fillRect(rect(), colors.bgSecondary.color);
    painter.setPen(QPen(colors.border.color, 1));
    // A half-pixel inset puts the 1 px pen fully inside the widget along every edge.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace brivane::client
