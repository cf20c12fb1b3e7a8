#pragma once

#include <QScrollArea>
#include <QStringList>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace brivane::client {

class WorkbenchLook;

// One entry of an import list: a title or a check box, an optional status tag, and lines of detail.
struct SshImportListEntry
{
    QString title;
    QString subtitle; // dimmed, beside the title
    QString tag; // empty: none
    const char *tagRole = "dim"; // the tag's text role ("success", "error", "dim")
    QStringList details; // in the secondary colour
    QString footnote; // dimmed, under the details
    QString toolTip;
    bool checkable = false;
    QString checkName; // the check box's accessible name
};

// A bordered, scrolling list of import entries on the window's background, with a line shown while it
// is empty.
class SshImportList : public QScrollArea
{
    Q_OBJECT
public:
    SshImportList(const WorkbenchLook &look, QWidget *parent = nullptr);

    void clear();
    // The check box of a checkable entry, else nullptr.
    QCheckBox *add(const SshImportListEntry &entry);
    void setEmptyText(const QString &text);
    int count() const { return m_count; }

private:
    void render();

    const WorkbenchLook &m_look;
    QWidget *m_rows;
    QVBoxLayout *m_column;
    QLabel *m_empty;
    int m_count = 0;
};

} // namespace brivane::client
