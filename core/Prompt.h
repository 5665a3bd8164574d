#pragma once
// Every modal question the program asks goes through this interface, so that
// tests can answer it without a window ever blocking.
#include <QColor>
#include <QString>
#include <QStringList>

class IPrompt {
public:
    virtual ~IPrompt() = default;

    // Every box is titled with the program's name and shows its text as plain text.

    // A message box with one OK button that says what went wrong: the warning icon.
    virtual void message(const QString& text) = 0;

    // A question with up to three buttons; returns the index of the button chosen
    // (0 = the default button). Cancelling returns cancelIndex. The question icon.
    virtual int ask(const QString& text, const QStringList& buttons, int cancelIndex) = 0;

    // A notice with up to three buttons, such as the About box: the information
    // icon; answered as ask() is. Prompts that draw no icons take it as a question.
    virtual int inform(const QString& text, const QStringList& buttons, int cancelIndex) {
        return ask(text, buttons, cancelIndex);
    }

    // File dialogs; an empty result means cancelled.
    virtual QStringList openFiles(const QString& title, const QString& startDir, const QString& filter) = 0;
    virtual QString saveFile(const QString& title, const QString& startDir, const QString& suggestedName) = 0;
    // A save dialog that offers one file type, such as "Text File (*.txt)".
    // Prompts without types of their own show the plain save dialog.
    virtual QString saveFileOfType(const QString& title, const QString& startDir, const QString& suggestedName,
                                   const QString& fileType) {
        (void)fileType;
        return saveFile(title, startDir, suggestedName);
    }
    virtual QString selectFolder(const QString& title, const QString& startDir) = 0;

    // A colour picker; returns false when cancelled.
    virtual bool pickColour(const QString& title, QColor& colour) = 0;
};
