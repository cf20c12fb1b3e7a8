#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace brivane::client {

class LanguageStore;

// The questions and alerts of the file views, replaceable so that tests can answer them.
struct FilePrompts
{
    enum class Unsaved { Save, Discard, Cancel };

    std::function<bool(QWidget *over, const QString &text)> confirm;
    std::function<void(QWidget *over, const QString &text)> alert;
    // Edits not saved in `names`: save them, drop them, or stay.
    std::function<Unsaved(QWidget *over, const QString &text)> unsaved;
    // A local folder to save into; empty when the user declined.
    std::function<QString(QWidget *over, const QString &title)> chooseFolder;

    // Modal message boxes with the message table's button texts.
    static FilePrompts messageBoxes(const LanguageStore &language);
};

} // namespace brivane::client
