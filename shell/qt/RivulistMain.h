#pragma once

#include <QMainWindow>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "shell/BackgroundAction.h"
#include "shell/qt/ByteOrderMark.h"
#include "shell/qt/Dialogs.h"

class QAction;
class QCloseEvent;
class QDropEvent;
class QMenu;
class QMenuBar;
class QMimeData;
class QPlainTextEdit;
class QStatusBar;
class QTimer;

namespace rivulist {

// Ends the process with `status` and does not return in the program; tests
// pass one that only records the status.
using TEndProgram = std::function<void(int status)>;
[[noreturn]] void EndProgramNow(int status);

// The local paths among dropped URLs, as the file system's bytes, in the
// order delivered. Anything that is not a local file is left out.
std::vector<std::string> DroppedPaths(const QMimeData& data);

// The program's one window: a folder command in the menu, a drop target
// over the whole window, a text area listing the labels of the playlists
// the last action wrote, and a status line. An action runs on a thread of
// its own; until it ends the folder command is off and drops are refused.
class TForm1 : public QMainWindow {
 public:
  // What the window asks of the user, so a test can answer in place of the
  // real dialogs.
  struct Dialogs {
    ChooseFolder chooseFolder = ChooseFolderWithDialog;
    ReportError reportError = ReportErrorWithDialog;
  };

  TForm1(FileSystem& fileSystem, Dialogs dialogs, TEndProgram endProgram = EndProgramNow);
  // Waits for an action still running, so the program ends only after it.
  ~TForm1() override;

  QPlainTextEdit* Memo1;
  QMenuBar* MainMenu1;
  QMenu* MenuItem1;
  QAction* MenuItem2;
  TSelectDirectoryDialog* SelectDirectoryDialog1;
  QStatusBar* StatusBar1;

  // Runs once, before the window is first shown. The command-line run has
  // already happened by then, without a window, because a run that succeeds
  // must not need a display; `commandLineError` is the error that stopped
  // it. That error is shown with no window behind it: OK leaves the window
  // to the user with an empty log, Cancel ends the program.
  void FormCreate(const std::optional<std::string>& commandLineError);
  // The folder command: choose one folder and build its tree.
  void MenuItem2Click();
  // Builds every dropped path that is a folder, as one action.
  void FormDropFiles(const std::vector<std::string>& fileNames);
  // True while an action runs, until its result is shown.
  bool Busy() const { return action_.Busy(); }

 protected:
  // Closing during an action closes the window; the action ends unseen.
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The drag and drop handling shared by the window and the text area;
  // false for drags that carry no files, which the text area keeps.
  bool HandleDrag(QDropEvent& event);
  void RunAndShow(const std::vector<std::string>& paths);
  void ShowProgress();
  void ActionEnded();
  void ShowError(const std::string& message, QWidget* owner);
  void NoteErrorAfterClose(const ActionResult& result);

  Dialogs dialogs_;
  TEndProgram endProgram_;
  QTimer* progressTimer_;
  bool closed_ = false;
  // Last, so an action still running ends before anything it reports to.
  BackgroundAction action_;
};

}  // namespace rivulist
