#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "shell/BackgroundAction.h"

struct HWND__;
struct HFONT__;

namespace rivulist {

// Whether a playlist starts with the byte-order mark unless an option says
// otherwise: Windows players and portable ones expect it.
inline constexpr bool kByteOrderMarkByDefault = true;

// The main window: a menu with the folder command, a text area that shows
// the labels of the last action and a status line under it. Folders dropped
// anywhere on it are built too. An action runs on a thread of its own;
// until it ends the folder command is off and drops are refused. Its size
// and font follow the scale of the monitor it is on.
class TForm1 {
 public:
  // What the window asks of the user, so a test can answer in place of the
  // real dialogs.
  struct Dialogs {
    // The folder to build, or nothing when the user cancels.
    std::function<std::optional<std::string>(HWND__* owner)> chooseFolder;
    // Shows an action's error; true when the user chooses to go on.
    std::function<bool(HWND__* owner, const std::string& message)> reportError;
  };

  TForm1(FileSystem& fileSystem, Dialogs dialogs);
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;
  // Waits for an action still running, so the program ends only after it:
  // every playlist is then in place whole or untouched.
  ~TForm1();

  // Creates the window and its parts, not yet shown. False when there is no
  // display to create it on.
  bool Create();
  HWND__* Handle() const { return form_; }
  std::string MemoText() const;
  std::string StatusText() const;
  // True while an action runs, until its result is shown.
  bool Busy() const { return action_.Busy(); }

  // The folder command and the drop: each starts one action whose labels
  // replace the text area's text once it ends; while one runs, neither does
  // anything. An error is reported and leaves the text as it was; when the
  // user then chooses to end the program, the window closes and the event
  // loop ends with the error's exit status. Closing the window during an
  // action ends the event loop at once; the action ends unseen.
  void MenuItem2Click();
  void FormDropFiles(const std::vector<std::string>& paths);

  // Serves the window until it is closed; gives the program's exit status.
  int RunEventLoop();

 private:
  friend struct TForm1Messages;

  void RunAndShow(const std::vector<std::string>& paths);
  void ShowProgress();
  void ActionEnded();
  void SetBusy(bool busy);
  // Gives the text area and the status line the message font at `dpi`.
  void UseFontFor(unsigned dpi);
  void FitMemo();

  Dialogs dialogs_;
  HWND__* form_ = nullptr;
  HWND__* memo1_ = nullptr;
  HWND__* statusBar1_ = nullptr;
  HFONT__* font_ = nullptr;
  int exitStatus_ = 0;
  // Last, so an action still running ends before anything it reports to.
  BackgroundAction action_;
};

}  // namespace rivulist
