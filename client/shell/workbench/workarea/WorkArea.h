#pragma once

#include "workbench/slots/WorkbenchSlots.h"

#include <QPointer>
#include <QWidget>

namespace brivane::client {

class DisconnectedCard;
class EditorTabStrip;
class FileBrowserAccess;
class TerminalArrangement;
class WorkbenchLayout;
class WorkbenchLook;

// The middle of the workbench, by activity tab: "servers" shows the disconnected card until a terminal
// has been shown and the terminal view after; "files" the editor tab strip over the terminal
// arrangement; "sftp" the local files panel. There is one terminal view; it moves to wherever it shows.
class WorkArea : public QWidget
{
    Q_OBJECT
public:
    WorkArea(const WorkbenchLook &look, WorkbenchLayout &layout, FileBrowserAccess &files,
             const WorkbenchSlots &views, const SlotContext &context, QWidget *parent = nullptr);

    void fitWindowWidth(int windowWidth);

    DisconnectedCard *disconnectedCard() const { return m_card; }
    EditorTabStrip *tabStrip() const { return m_strip; }
    TerminalArrangement *arrangement() const { return m_arrangement; }
    // Built when first shown.
    QWidget *terminalView() const { return m_terminal; }
    QWidget *localFilesPanel() const { return m_localFiles; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void render();
    void place();
    QWidget *terminal();

    const WorkbenchLook &m_look;
    WorkbenchLayout &m_layout;
    WorkbenchSlots m_views;
    SlotContext m_context;
    DisconnectedCard *m_card;
    EditorTabStrip *m_strip;
    TerminalArrangement *m_arrangement;
    QPointer<QWidget> m_terminal;
    QPointer<QWidget> m_localFiles;
};

} // namespace brivane::client
