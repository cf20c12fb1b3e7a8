/*
 * A scrollable, bordered column of rows built from SshImportListEntry values. The column layout
 * always ends with the empty-state label followed by a stretch. add inserts each row just before
 * those two items, and clear deletes everything in front of them, so m_count follows the rows.
 * render restyles the area from the look's colours and runs again whenever the look changes.
 */
#include "sshimport/SshImportList.h"

#include "theme/StyleSheet.h"
#include "theme/ThemePalettes.h"
#include "views/TextLabel.h"
#include "widgets/WorkbenchLook.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace brivane::client {

SshImportList::SshImportList(const WorkbenchLook &look, QWidget *parent)
    : QScrollArea(parent), m_look(look), m_rows(new QWidget), m_column(new QVBoxLayout(m_rows))
{
    setObjectName(QStringLiteral("sshImportList"));
    // Resizable content with no horizontal scroll bar makes the rows take the viewport's width.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows->setObjectName(QStringLiteral("sshImportRows"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The empty label is the first item, shown until a row is added.
    m_empty = textLabel(m_rows, "dim");
    m_empty->setContentsMargins(12, 10, 12, 10);
    m_column->addWidget(m_empty);
    m_column->addStretch(1);
    setWidget(m_rows);
    connect(&look, &WorkbenchLook::changed, this, &SshImportList::render);
    render();
}

void SshImportList::render()
{
    const ThemeColors &colors = m_look.colors();
    // %1 fills the area's background. %2 draws both the outer border and the line under each row.
    restyle(this,
            QStringLiteral("QScrollArea { background: %1; border: 1px solid %2; border-radius: 8px; }"
                           "QWidget#sshImportRows { background: transparent; }"
                           "QFrame#sshImportRow { border: none; border-bottom: 1px solid %2; }")
                .arg(colors.bgPrimary.qss(), colors.border.qss()));
    // The viewport paints no background of its own over the one the style sheet gives the area.
    viewport()->setAutoFillBackground(false);
}

void SshImportList::clear()
{
    // Items are taken from the front until only the empty label and the stretch remain.
    while (m_column->count() > 2) {
        QLayoutItem *item = m_column->takeAt(0);
        // Deleting the widget removes the row with its children. takeAt hands over the layout
        // item, so it is deleted separately.
        delete item->widget();
        delete item;
    }
    m_count = 0;
    m_empty->show();
}

void SshImportList::setEmptyText(const QString &text)
{
    m_empty->setText(text);
}

QCheckBox *SshImportList::add(const SshImportListEntry &entry)
{
    auto *row = new QFrame(m_rows);
    row->setObjectName(QStringLiteral("sshImportRow"));
    row->setToolTip(entry.toolTip);
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(2);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    QCheckBox *box = nullptr;
    if (entry.checkable) {
        box = new QCheckBox(entry.title, row);
        // Check boxes start ticked. The caller gets the box back to read or preset it.
        box->setChecked(true);
        box->setAccessibleName(entry.checkName);
        box->setCursor(Qt::PointingHandCursor);
        box->setStyleSheet(QStringLiteral("font-weight: 600;"));
        top->addWidget(box);
    } else {
        QLabel *title = textLabel(row);
        title->setText(entry.title);
        title->setStyleSheet(QStringLiteral("font-weight: 600;"));
        // A title alone takes the width and wraps; host names beside an address are short.
        title->setWordWrap(entry.subtitle.isEmpty());
        top->addWidget(title, entry.subtitle.isEmpty() ? 1 : 0);
    }
    if (!entry.subtitle.isEmpty()) {
        QLabel *subtitle = textLabel(row, "dim", "small");
        subtitle->setText(entry.subtitle);
        top->addWidget(subtitle, 1, Qt::AlignBaseline);
    }
    // With a check box nothing else stretches, so this pushes the tag to the right edge.
    if (box)
        top->addStretch(1);
    if (!entry.tag.isEmpty()) {
        QLabel *tag = textLabel(row, entry.tagRole, "small");
        tag->setWordWrap(false);
        tag->setText(entry.tag);
        top->addWidget(tag, 0, Qt::AlignTop);
    }
    layout->addLayout(top);

    // Detail lines of a checkable row are indented by the indicator width plus 8 pixels so they
    // sit under the title rather than the box; other rows get no indent.
    const int indent = box ? box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) + 8 : 0;
    const auto addLine = [&](const QString &text, const char *role) {
        QLabel *line = textLabel(row, role, "small");
        line->setText(text);
        line->setContentsMargins(indent, 0, 0, 0);
        layout->addWidget(line);
    };
    for (const QString &detail : entry.details)
        addLine(detail, "secondary");
    if (!entry.footnote.isEmpty())
        addLine(entry.footnote, "dim");

    // Inserting at count minus two keeps the empty label and the stretch at the end.
    m_column->insertWidget(m_column->count() - 2, row);
    ++m_count;
    m_empty->hide();
    return box;
}

} // namespace brivane::client
