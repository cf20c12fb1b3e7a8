/*
 * Installs, once, an accessibility factory that gives the sign-in screen a modal dialog interface
 * and the locked preview a hidden one with no role. Every other object gets nullptr, so Qt's own
 * interfaces apply to it.
 */
#include "views/AccountViewsAccessibility.h"

#include "views/LockedPreview.h"
#include "views/SignInScreen.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace brivane::client {

namespace {

class ModalDialogAccessible : public QAccessibleWidget
{
public:
    explicit ModalDialogAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Dialog)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.modal = true;
        return state;
    }
};

class DecorationAccessible : public QAccessibleWidget
{
public:
    explicit DecorationAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::NoRole)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // Invisible, not focusable and with empty text, so assistive tools skip it.
        state.invisible = true;
        state.focusable = false;
        return state;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

QAccessibleInterface *accountViewsFactory(const QString &, QObject *object)
{
    if (auto *screen = qobject_cast<SignInScreen *>(object))
        return new ModalDialogAccessible(screen);
    if (auto *preview = qobject_cast<LockedPreview *>(object))
        return new DecorationAccessible(preview);
    return nullptr;
}

} // namespace

void installAccountViewsAccessibility()
{
    // The static's initialiser runs once, so repeated calls install the factory only once.
    static const bool installed = [] {
        QAccessible::installFactory(accountViewsFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace brivane::client
