#pragma once

#include <QFont>
#include <QList>
#include <QSize>
#include <QString>

class QPainter;

namespace brivane::client {

struct ThemeColors;

// What the locked preview writes; the names come from the message table, the rest is fixed.
struct LockedPreviewTexts
{
    QString serverProduction;
    QString serverEuNode;
    QString serverAudit;
    QString sshSession;
    QString opsCenter;
};

struct PreviewGauge
{
    QString label;
    int percent;
};

inline const QString kPreviewProductName = QStringLiteral("Brivane");

inline const QList<QString> kPreviewTerminalLines = {
    QStringLiteral("$ ssh admin@production-gateway"),
    QStringLiteral("Last login: Wed May 27 09:24:18 UTC 2026"),
    QStringLiteral("$ systemctl status corvane-server"),
    QStringLiteral("corvane-server.service active"),
    QStringLiteral("$ tail -f /var/log/corvane/audit.log"),
};

inline const QList<PreviewGauge> kPreviewGauges = {
    {QStringLiteral("CPU"), 38},
    {QStringLiteral("Memory"), 56},
    {QStringLiteral("Disk"), 74},
};

// The still picture of the workbench, dimmed, filling `size`. `uiFont` gives the family of the interface
// text; sizes are set here.
void paintLockedPreview(QPainter &painter, const QSize &size, const ThemeColors &colors,
                        const LockedPreviewTexts &texts, const QFont &uiFont);

} // namespace brivane::client
