#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace rivulist {

// Asks the user for a folder. Abstract so tests answer it instead of a
// modal dialog.
class TFolderAsker {
 public:
  virtual ~TFolderAsker() = default;
  // The chosen folder's full path, or an empty string when the user cancels.
  // `initialFolder` is shown first; empty leaves that to the platform.
  virtual QString AskFolder(QWidget* owner, const QString& title, const QString& initialFolder) = 0;
};

// Shows an error that stopped an action. Abstract for the same reason.
class TErrorDialog {
 public:
  virtual ~TErrorDialog() = default;
  // True when the user presses OK; false for Cancel, Esc or closing it.
  // `owner` is null when no window stands behind the dialog.
  virtual bool Execute(QWidget* owner, const QString& title, const QString& text) = 0;
};

// The platform's folder dialog: folders only, nothing else to pick.
class QtFolderAsker final : public TFolderAsker {
 public:
  QString AskFolder(QWidget* owner, const QString& title, const QString& initialFolder) override;
};

// A modal message box with the error icon and OK (the default) and Cancel.
class QtErrorDialog final : public TErrorDialog {
 public:
  bool Execute(QWidget* owner, const QString& title, const QString& text) override;
};

// The window's folder chooser. It remembers, for this process only, the
// folder chosen last and starts there the next time.
class TSelectDirectoryDialog : public QObject {
 public:
  TSelectDirectoryDialog(TFolderAsker& asker, QObject* parent);

  QString Title = QStringLiteral("Select Directory");

  // Shows the chooser over `owner`. Returns true and sets FileName() when a
  // folder was chosen; a cancel returns false and changes nothing.
  bool Execute(QWidget* owner);
  const QString& FileName() const { return fileName_; }

 private:
  TFolderAsker& asker_;
  QString fileName_;
};

}  // namespace rivulist
