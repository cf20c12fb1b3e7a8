#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace brivane::client {

class WorkbenchLook;

// A panel page with nothing to work on yet: an optional badge, a line of text and a hint below it.
class QuietPage : public QWidget
{
    Q_OBJECT
public:
    struct Texts
    {
        QString badge; // empty for none
        QString title;
        QString hint;
    };
    using TextSource = std::function<Texts()>;

    // The texts are asked for again when the look changes.
    QuietPage(const WorkbenchLook &look, TextSource texts, QWidget *parent = nullptr);

    QLabel *badge() const { return m_badge; }
    QLabel *title() const { return m_title; }
    QLabel *hint() const { return m_hint; }

private:
    void render();

    const WorkbenchLook &m_look;
    TextSource m_texts;
    QLabel *m_badge;
    QLabel *m_title;
    QLabel *m_hint;
};

} // namespace brivane::client
