#include "views/ConnectionPicker.h"

#include "browser/FileBrowserStore.h"
#include "store/ConnectionStore.h"

#include <QSignalBlocker>

namespace brivane::client {

ConnectionPicker::ConnectionPicker(ConnectionStore &connections, FileBrowserStore &files, QWidget *parent)
    : QComboBox(parent), m_connections(connections), m_files(files)
{
    setObjectName(QStringLiteral("fileConnectionPicker"));
    setMinimumHeight(30);
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QString id = itemData(index).toString();
        if (id.isEmpty())
            return;
        m_connections.selectConnection(id);
        m_files.switchConnection(id);
    });
}

void ConnectionPicker::render(const QString &shown)
{
    const QSignalBlocker quiet(this);
    clear();
    for (const ConnectionRecord &record : m_connections.connections())
        addItem(QStringLiteral("%1 (%2 · SSH %3)")
                    .arg(connectionDisplayName(record), record.username, QString::number(record.port)),
                record.id);
    setCurrentIndex(findData(shown));
}

} // namespace brivane::client
