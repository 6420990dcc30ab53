#include "shell/qt/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace rivulist {

QString QtFolderAsker::AskFolder(QWidget* owner, const QString& title, const QString& initialFolder) {
  return QFileDialog::getExistingDirectory(owner, title, initialFolder, QFileDialog::ShowDirsOnly);
}

bool QtErrorDialog::Execute(QWidget* owner, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok | QMessageBox::Cancel, owner);
  box.setDefaultButton(QMessageBox::Ok);
  // Esc and the close button both answer with the escape button.
  box.setEscapeButton(QMessageBox::Cancel);
  return box.exec() == QMessageBox::Ok;
}

TSelectDirectoryDialog::TSelectDirectoryDialog(TFolderAsker& asker, QObject* parent)
    : QObject(parent), asker_(asker) {}

bool TSelectDirectoryDialog::Execute(QWidget* owner) {
  const QString chosen = asker_.AskFolder(owner, Title, fileName_);
  if (chosen.isEmpty()) return false;
  fileName_ = chosen;
  return true;
}

}  // namespace rivulist
