/*
 * Builds the working FilePrompts: each std::function opens a modal QMessageBox or folder dialog
 * over the given widget and turns the clicked button into the prompt's result. Button texts come
 * from the LanguageStore through a captured pointer, so that store has to outlive the returned
 * prompts.
 */
#include "views/FilePrompts.h"

#include "i18n/LanguageStore.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace brivane::client {

FilePrompts FilePrompts::messageBoxes(const LanguageStore &language)
{
    const LanguageStore *texts = &language;
    FilePrompts prompts;
    prompts.confirm = [texts](QWidget *over, const QString &text) {
        QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::NoButton, over);
        QPushButton *ok = box.addButton(texts->t(QStringLiteral("confirmAction")), QMessageBox::AcceptRole);
        box.addButton(texts->t(QStringLiteral("cancel")), QMessageBox::RejectRole);
        box.exec();
        // True only for the accept button; Cancel, Escape or closing the box all count as no.
        return box.clickedButton() == ok;
    };
    prompts.alert = [](QWidget *over, const QString &text) {
        QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::Ok, over);
        box.exec();
    };
    prompts.unsaved = [texts](QWidget *over, const QString &text) {
        QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::NoButton, over);
        QPushButton *save = box.addButton(texts->t(QStringLiteral("save")), QMessageBox::AcceptRole);
        QPushButton *discard =
            box.addButton(texts->t(QStringLiteral("fileDiscardChanges")), QMessageBox::DestructiveRole);
        box.addButton(texts->t(QStringLiteral("cancel")), QMessageBox::RejectRole);
        box.exec();
        if (box.clickedButton() == save)
            return Unsaved::Save;
        // Any other outcome, closing the box included, counts as Cancel.
        return box.clickedButton() == discard ? Unsaved::Discard : Unsaved::Cancel;
    };
    prompts.chooseFolder = [](QWidget *over, const QString &title) {
        // Qt returns an empty string when the dialog is cancelled.
        return QFileDialog::getExistingDirectory(over, title);
    };
    return prompts;
}

} // namespace brivane::client
