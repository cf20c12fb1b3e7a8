/*
 * Renders a path as a row of flat buttons inside a fixed-height scroll area with no scroll bars; a
 * click on a button emits navigate with the path that button stands for. setPath rebuilds the
 * whole row, but only when the paths or the theme's text colour differ from the previous call.
 */
#include "views/PathBreadcrumb.h"

#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>

namespace brivane::client {

PathBreadcrumb::PathBreadcrumb(const WorkbenchLook &look, QWidget *parent) : QWidget(parent), m_look(look)
{
    setObjectName(QStringLiteral("pathBreadcrumb"));
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(30);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_row = new QWidget;
    m_buttons = new QHBoxLayout(m_row);
    m_buttons->setContentsMargins(0, 0, 0, 0);
    m_buttons->setSpacing(2);
    scroll->setWidget(m_row);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

void PathBreadcrumb::setPath(const QString &currentPath, const QString &topPath, const QString &homePath)
{
    // The cache key holds the text colour too, so a theme change rebuilds the buttons even when
    // the paths are unchanged.
    const QString shown = currentPath + QLatin1Char('\n') + topPath + QLatin1Char('\n') + homePath +
        m_look.colors().text.color.name();
    if (shown == m_shown)
        return;
    m_shown = shown;
    // Removes every item, the trailing stretch included; a spacer has no widget, so only the
    // buttons get deleted.
    while (QLayoutItem *item = m_buttons->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const ThemeColors &colors = m_look.colors();
    const QString sheet = QStringLiteral("QPushButton { border: none; border-radius: 4px; padding: 3px 6px;"
                                         " color: %1; background: transparent; font-size: %3px; }"
                                         " QPushButton:hover { background: %2; }")
                              .arg(colors.textSecondary.color.name(), colors.bgHover.color.name())
                              .arg(m_look.fontSize(-1));
    const auto add = [&](const QString &label, const QString &path, const QString &name) {
        auto *button = new QPushButton(label, m_row);
        button->setObjectName(name);
        // Screen readers get the full path except where it equals the label, as for a root button
        // that leads to "/".
        button->setAccessibleName(path == label ? label : path);
        button->setToolTip(path);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(sheet);
        // The path is captured by value, so each button keeps navigating to its own prefix.
        connect(button, &QPushButton::clicked, this, [this, path] { Q_EMIT navigate(path); });
        m_buttons->addWidget(button);
    };
    add(QStringLiteral("/"), topPath.isEmpty() ? QStringLiteral("/") : topPath,
        QStringLiteral("breadcrumbRoot"));
    QString at;
    // Each segment's button leads to the prefix that ends with it: "/var/log" gives "var" leading
    // to "/var" and "log" leading to "/var/log".
    for (const QString &segment : currentPath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        at += QLatin1Char('/') + segment;
        add(segment, at, QStringLiteral("breadcrumbSegment"));
    }
    // No Home button when the current directory already is home.
    if (!homePath.isEmpty() && homePath != currentPath)
        add(QStringLiteral("Home"), homePath, QStringLiteral("breadcrumbHome"));
    // The stretch keeps the buttons packed to the left.
    m_buttons->addStretch(1);
}

} // namespace brivane::client
