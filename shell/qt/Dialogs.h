#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace rivulist {

// Asks the user for a folder: the chosen folder's full path, or an empty
// string when the user cancels. `initialFolder` is shown first; empty leaves
// that to the platform. A function, so tests answer it instead of a modal
// dialog.
using ChooseFolder = std::function<QString(QWidget* owner, const QString& title, const QString& initialFolder)>;

// Shows an error that stopped an action: true when the user presses OK;
// false for Cancel, Esc or closing it. `owner` is null when no window stands
// behind the dialog.
using ReportError = std::function<bool(QWidget* owner, const QString& title, const QString& text)>;

// The platform's folder dialog: folders only, nothing else to pick.
QString ChooseFolderWithDialog(QWidget* owner, const QString& title, const QString& initialFolder);

// A modal message box with the error icon and OK (the default) and Cancel.
bool ReportErrorWithDialog(QWidget* owner, const QString& title, const QString& text);

// The window's folder chooser. It remembers, for this process only, the
// folder chosen last and starts there the next time.
class TSelectDirectoryDialog : public QObject {
 public:
  TSelectDirectoryDialog(ChooseFolder chooseFolder, QObject* parent);

  QString Title = QStringLiteral("Select Directory");

  // Shows the chooser over `owner`. Returns true and sets FileName() when a
  // folder was chosen; a cancel returns false and changes nothing.
  bool Execute(QWidget* owner);
  const QString& FileName() const { return fileName_; }

 private:
  ChooseFolder chooseFolder_;
  QString fileName_;
};

}  // namespace rivulist
