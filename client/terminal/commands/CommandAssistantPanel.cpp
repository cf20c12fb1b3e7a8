/*
 * Builds the side panel for the catalogue. A header holds a title, a subtitle and a sudo hint,
 * above a scrolling column where each category button is followed by a container of its command
 * rows. Categories are built once, in catalogue order, and m_categories keeps that order;
 * retranslate depends on it to pair each entry with its catalogue category by index. Only the
 * category named in m_expanded has its button checked and its rows visible: toggleCategory changes
 * the name and showExpanded applies it. Insert requests from rows are passed on as the panel's own
 * signal, and copy requests go straight to the clipboard.
 */
#include "commands/CommandAssistantPanel.h"

#include "commands/CategoryButton.h"
#include "commands/CommandCatalogue.h"
#include "commands/CommandRow.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace brivane::client {

CommandAssistantPanel::CommandAssistantPanel(const WorkbenchLook &look, QWidget *parent)
    : QWidget(parent), m_look(look)
{
    setObjectName(QStringLiteral("commandAssistantPanel"));
    setAccessibleName(QStringLiteral("commandAssistantPanel"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedWidth(WIDTH);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("commandAssistantHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    m_title = new QLabel(header);
    m_subtitle = new QLabel(header);
    m_sudoHint = new QLabel(header);
    m_sudoHint->setObjectName(QStringLiteral("commandAssistantSudoHint"));
    m_sudoHint->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(14, 10, 14, 10);
    headerColumn->setSpacing(3);
    headerColumn->addWidget(m_title);
    headerColumn->addWidget(m_subtitle);
    headerColumn->addWidget(m_sudoHint);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("commandAssistantScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The body is created without a parent; setWidget at the end hands it to the scroll area,
    // which then owns it with everything built inside it.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("commandAssistantBody"));
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(10, 10, 10, 10);
    list->setSpacing(6);
    for (const CommandCategory &category : commandCatalogue::categories()) {
        Category entry {
            category.id, new CategoryButton(m_look, category.glyph(), body), new QWidget(body), {}};
        entry.button->setObjectName(QStringLiteral("commandCategory_") + category.id);
        auto *rows = new QVBoxLayout(entry.commands);
        rows->setContentsMargins(4, 0, 0, 4);
        rows->setSpacing(1);
        int number = 0;
        for (const CatalogueCommand &command : category.commands) {
            // Numbering starts again at 1 in each category.
            auto *row = new CommandRow(m_look, command, ++number, entry.commands);
            rows->addWidget(row);
            entry.rows << row;
            connect(row, &CommandRow::insertRequested, this, &CommandAssistantPanel::insertRequested);
            // The text already has sudo in front when it is needed, because CommandRow passes it
            // through forUser before emitting.
            connect(row, &CommandRow::copyRequested, this,
                    [](const QString &text) { QGuiApplication::clipboard()->setText(text); });
        }
        // A click flips the button's own checked state, but showExpanded then overwrites it from
        // m_expanded, so m_expanded alone decides what is open.
        connect(entry.button, &QAbstractButton::clicked, this,
                [this, id = category.id] { toggleCategory(id); });
        list->addWidget(entry.button);
        list->addWidget(entry.commands);
        m_categories << entry;
    }
    // The stretch keeps the categories packed at the top when they do not fill the scroll area.
    list->addStretch(1);
    m_scroll->setWidget(body);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(m_scroll, 1);

    connect(&m_look, &WorkbenchLook::changed, this, [this] {
        retranslate();
        restyleAll();
    });
    // Labels and colours come first. applyRoot then hides the sudo hint, because m_root starts
    // true, and showExpanded closes every category, because m_expanded starts empty.
    retranslate();
    restyleAll();
    applyRoot();
    showExpanded();
}

void CommandAssistantPanel::setRoot(bool root)
{
    // Setting the same value returns early and skips the walk over every row.
    if (root == m_root)
        return;
    m_root = root;
    applyRoot();
}

void CommandAssistantPanel::applyRoot()
{
    m_sudoHint->setVisible(!m_root);
    // Every row gets the same flag, and each row decides its own badge through needsSudo.
    for (const Category &category : std::as_const(m_categories))
        for (CommandRow *row : category.rows)
            row->setRoot(m_root);
}

void CommandAssistantPanel::toggleCategory(const QString &id)
{
    // Toggling the open category closes it and leaves none open. Any other id opens that category
    // and closes the previous one. An id that matches no category leaves every category closed.
    if (m_expanded == id)
        m_expanded.reset();
    else
        m_expanded = id;
    showExpanded();
}

void CommandAssistantPanel::showExpanded()
{
    for (const Category &category : std::as_const(m_categories)) {
        // An empty optional equals no id, so with nothing expanded every category is closed.
        const bool open = m_expanded == category.id;
        category.button->setChecked(open);
        category.commands->setVisible(open);
    }
}

void CommandAssistantPanel::retranslate()
{
    m_title->setText(m_look.t(QStringLiteral("commandAssistant")));
    m_subtitle->setText(m_look.t(QStringLiteral("commandAssistantSubtitle")));
    m_sudoHint->setText(m_look.t(QStringLiteral("commandAssistantSudoHint")));
    const QList<CommandCategory> &catalogue = commandCatalogue::categories();
    // Reads the catalogue by position. This works because the constructor built m_categories from
    // the same list in the same order.
    for (int i = 0; i < m_categories.size(); ++i) {
        const CommandCategory &category = catalogue[i];
        m_categories[i].button->setLabels(
            m_look.t(category.nameKey()),
            m_look.t(QStringLiteral("commandAssistantCommandCount"),
                     {{QStringLiteral("count"), int(category.commands.size())}}));
    }
}

void CommandAssistantPanel::restyleAll()
{
    const ThemeColors &c = m_look.colors();
    restyle(this,
            QStringLiteral("#commandAssistantPanel { background: %1; border-left: 1px solid %2; }")
                .arg(c.bgSecondary.qss(), c.border.qss()));
    restyle(findChild<QWidget *>(QStringLiteral("commandAssistantHeader")),
            QStringLiteral("#commandAssistantHeader { background: %1; border-bottom: 1px solid %2; }")
                .arg(c.bgSecondary.qss(), c.border.qss()));
    restyle(
        m_scroll,
        QStringLiteral("QScrollArea, #commandAssistantBody { background: %1; }").arg(c.bgSecondary.qss()));
    restyle(m_title,
            QStringLiteral("color: %1; font-weight: 600; font-size: %2px;")
                .arg(c.text.qss())
                .arg(m_look.fontSize(0)));
    restyle(m_subtitle,
            QStringLiteral("color: %1; font-size: %2px;").arg(c.textDim.qss()).arg(m_look.fontSize(-2)));
    restyle(m_sudoHint,
            QStringLiteral("color: %1; background: %2; border-radius: 9px; padding: 2px 8px; "
                           "font-size: %3px;")
                .arg(c.yellow.qss())
                .arg(QColor(c.yellow.withOpacity(0x22)).name(QColor::HexArgb))
                .arg(m_look.fontSize(-3)));
}

} // namespace brivane::client
