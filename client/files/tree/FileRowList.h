#pragma once

#include <QListView>

namespace brivane::client {

// The list under the tree and the transfer listing: rows drawn by FileRowDelegate, uniform in height so
// that only the rows in view cost anything. Tells which row was clicked (and whether on its "add to
// context" mark) and where a context menu was asked for (-1: below the rows).
class FileRowList : public QListView
{
    Q_OBJECT
public:
    explicit FileRowList(QWidget *parent = nullptr);

Q_SIGNALS:
    void rowActivated(int row, bool onAddMark);
    void menuRequested(int row, const QPoint &globalPos);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
};

} // namespace brivane::client
