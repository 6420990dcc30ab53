/*
 * Wraps Qt's modal folder and error dialogs in plain functions; the chooser object calls whichever
 * folder function it was given and keeps the last choice as its next starting point.
 */
#include "shell/qt/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

#include <utility>

namespace rivulist {

QString ChooseFolderWithDialog(QWidget* owner, const QString& title, const QString& initialFolder) {
  return QFileDialog::getExistingDirectory(owner, title, initialFolder, QFileDialog::ShowDirsOnly);
}

bool ReportErrorWithDialog(QWidget* owner, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok | QMessageBox::Cancel, owner);
  box.setDefaultButton(QMessageBox::Ok);
  // Esc and the close button both answer with the escape button.
  box.setEscapeButton(QMessageBox::Cancel);
  // exec runs a nested event loop, so timers and queued calls can still fire before the user
  // answers.
  return box.exec() == QMessageBox::Ok;
}

TSelectDirectoryDialog::TSelectDirectoryDialog(ChooseFolder chooseFolder, QObject* parent)
    : QObject(parent), chooseFolder_(std::move(chooseFolder)) {}

bool TSelectDirectoryDialog::Execute(QWidget* owner) {
  const QString chosen = chooseFolder_(owner, Title, fileName_);
  // Leaving before the assignment keeps the earlier choice after a cancel.
  if (chosen.isEmpty()) return false;
  fileName_ = chosen;
  return true;
}

}  // namespace rivulist
