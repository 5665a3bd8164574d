#pragma once
// The program's modal dialogs: message boxes (plain text only), file and folder
// dialogs and the colour picker.
#include "core/Prompt.h"

class QtPrompt final : public IPrompt {
public:
    void message(const QString& text) override;
    int ask(const QString& text, const QStringList& buttons, int cancelIndex) override;
    int inform(const QString& text, const QStringList& buttons, int cancelIndex) override;
    QStringList openFiles(const QString& title, const QString& startDir, const QString& filter) override;
    QString saveFile(const QString& title, const QString& startDir, const QString& suggestedName) override;
    QString saveFileOfType(const QString& title, const QString& startDir, const QString& suggestedName,
                           const QString& fileType) override;
    QString selectFolder(const QString& title, const QString& startDir) override;
    bool pickColour(const QString& title, QColor& colour) override;
};
