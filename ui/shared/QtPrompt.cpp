/*
 * Implements IPrompt with modal Qt dialogs parented to whichever window is active when the call is
 * made. Message boxes share one setup through prepare. ask and inform differ only in their icon,
 * and both go through askWith, which turns the clicked button back into its index in the caller's
 * list. The file, folder and colour calls go straight to the static QFileDialog and QColorDialog
 * helpers.
 */
#include "ui/shared/QtPrompt.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "core/AppIdentity.h"

namespace {
// With no window active this is null, and the dialog opens without a parent.
QWidget* dialogParent() { return QApplication::activeWindow(); }

// A box of the program's: its name as the title, the icon of its kind, and
// the text as it is, never read as markup.
void prepare(QMessageBox& box, QMessageBox::Icon icon, const QString& text) {
    box.setWindowTitle(programName());
    box.setIcon(icon);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
}

int askWith(QMessageBox::Icon icon, const QString& text, const QStringList& buttons, int cancelIndex) {
    QMessageBox box(dialogParent());
    prepare(box, icon, text);
    QList<QAbstractButton*> made;
    for (int i = 0; i < buttons.size(); ++i) {
        // The first button is the accept role and the default. The button at cancelIndex is the
        // reject role and the escape button. The rest are action buttons. If cancelIndex is 0,
        // button 0 keeps the accept role but is still set as the escape button below.
        QMessageBox::ButtonRole role = i == 0             ? QMessageBox::AcceptRole
                                       : i == cancelIndex ? QMessageBox::RejectRole
                                                          : QMessageBox::ActionRole;
        QPushButton* b = box.addButton(buttons[i], role);
        if (i == 0) box.setDefaultButton(b);
        if (i == cancelIndex) box.setEscapeButton(b);
        made.append(b);
    }
    box.exec();
    // When the clicked button is none of the listed ones, indexOf gives -1 and the caller gets
    // cancelIndex.
    const int chosen = made.indexOf(box.clickedButton());
    return chosen < 0 ? cancelIndex : chosen;
}
}  // namespace

void QtPrompt::message(const QString& text) {
    QMessageBox box(dialogParent());
    prepare(box, QMessageBox::Warning, text);
    // The box offers only Ok, and the result is not read.
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

int QtPrompt::ask(const QString& text, const QStringList& buttons, int cancelIndex) {
    return askWith(QMessageBox::Question, text, buttons, cancelIndex);
}

int QtPrompt::inform(const QString& text, const QStringList& buttons, int cancelIndex) {
    return askWith(QMessageBox::Information, text, buttons, cancelIndex);
}

QStringList QtPrompt::openFiles(const QString& title, const QString& startDir, const QString& filter) {
    return QFileDialog::getOpenFileNames(dialogParent(), title, startDir, filter);
}

QString QtPrompt::saveFile(const QString& title, const QString& startDir, const QString& suggestedName) {
    return saveFileOfType(title, startDir, suggestedName, QString());
}

QString QtPrompt::saveFileOfType(const QString& title, const QString& startDir, const QString& suggestedName,
                                 const QString& fileType) {
    // Joining the suggested name to the folder opens the dialog in that folder with the name
    // already filled in; an empty name gives the folder alone.
    const QString start = suggestedName.isEmpty() ? startDir : QDir(startDir).filePath(suggestedName);
    // The text is empty when the user cancels.
    return QFileDialog::getSaveFileName(dialogParent(), title, start, fileType);
}

QString QtPrompt::selectFolder(const QString& title, const QString& startDir) {
    return QFileDialog::getExistingDirectory(dialogParent(), title, startDir);
}

bool QtPrompt::pickColour(const QString& title, QColor& colour) {
    // getColor returns an invalid colour on cancel, which leaves `colour` unchanged and returns
    // false.
    const QColor chosen = QColorDialog::getColor(colour, dialogParent(), title);
    if (!chosen.isValid()) return false;
    colour = chosen;
    return true;
}
