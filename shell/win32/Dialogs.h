#pragma once

#include <optional>
#include <string>
#include <string_view>

struct HWND__;

namespace rivulist {

// The shell's folder picker (the common item dialog). It remembers the
// folder chosen last and starts there the next time; a cancelled use
// forgets nothing. A path typed into its name box is taken as typed, and a
// relative one against the folder shown. Needs COM on the calling thread.
class FolderChooser {
 public:
  // The chosen folder's full path, or nothing when the user cancels or the
  // shell cannot give the folder a path.
  std::optional<std::string> Choose(HWND__* owner);

 private:
  std::wstring last_;
};

// Shows the error dialog for `message`, modal to `owner` (which may be
// null). True when the user presses OK and the program goes on. When no
// dialog can be shown at all (no display), the message goes to the standard
// error as "rivulist: <message>" (unless `orPrint` is false: the caller has
// printed it) and the result is false.
bool ReportError(HWND__* owner, std::string_view message, bool orPrint = true);

// Writes `text` to the standard output, or shows it in a message box when
// the program has no standard output (started from the desktop).
void ShowText(std::string_view text);

}  // namespace rivulist
