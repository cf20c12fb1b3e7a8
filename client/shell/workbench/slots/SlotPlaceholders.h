#pragma once

#include "widgets/Glyph.h"

#include <QDialog>
#include <QWidget>

#include <functional>

namespace brivane::client {

class WorkbenchLook;

// What a region shows until its real view is plugged in: the region's surface, an optional header with
// its title, and a faint icon in the middle.
class PlaceholderView : public QWidget
{
    Q_OBJECT
public:
    enum class Surface { Primary, Secondary, Input };

    struct Content
    {
        Surface surface = Surface::Primary;
        Glyph glyph = Glyph::Terminal;
        QString title;
        bool header = false;
    };
    using ContentSource = std::function<Content()>;

    // The content is asked for again whenever the look or a signal given to refreshOn() changes.
    PlaceholderView(WorkbenchLook *look, ContentSource content, QWidget *parent = nullptr);

    template<typename Sender, typename Signal> void refreshOn(const Sender *sender, Signal signal)
    {
        connect(sender, signal, this, &PlaceholderView::refresh);
    }
    const Content &content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    WorkbenchLook *m_look;
    ContentSource m_source;
    Content m_content;
};

// A dialog with a title and nothing to do but close.
class PlaceholderDialog : public QDialog
{
    Q_OBJECT
public:
    PlaceholderDialog(WorkbenchLook *look, const QString &titleKey, QWidget *parent = nullptr);
};

} // namespace brivane::client
