#pragma once

#include <QObject>
#include <QStringList>

namespace brivane::host {

class HostBridge;

inline constexpr char DEEP_LINK_SCHEME[] = "corvane";
inline constexpr char NEW_LINKS_EVENT[] = "deep_link.new_links";

// The links of the application's own URL scheme that reached this process: the "current links" are
// those of the most recent delivery (the launch itself, or a later launch handing its links over).
class DeepLinkService : public QObject
{
    Q_OBJECT
public:
    explicit DeepLinkService(QString scheme, QObject *parent = nullptr);

    const QString &scheme() const { return m_scheme; }
    // The entries that are URLs of the scheme, in their order; everything else is dropped.
    QStringList linksOfScheme(const QStringList &texts) const;

    // The links the process was started with; no event, nobody can have subscribed yet.
    void setLaunchLinks(const QStringList &links);
    // A later delivery replaces the current links and announces them. A delivery without a link of
    // the scheme changes nothing.
    void deliver(const QStringList &links);
    const QStringList &currentLinks() const { return m_current; }

    // "deep_link.get_current" and the scheme operations, and the new-links event on the bridge.
    void registerOperations(HostBridge &bridge);

Q_SIGNALS:
    void newLinks(const QStringList &links);

private:
    QString m_scheme;
    QStringList m_current;
};

} // namespace brivane::host
