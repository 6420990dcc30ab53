#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "platform/FileSystem.h"
#include "platform/StopRequests.h"
#include "shell/Program.h"
#include "shell/win32/ComApartment.h"
#include "shell/win32/CommandLineArguments.h"
#include "shell/win32/Console.h"
#include "shell/win32/Dialogs.h"
#include "shell/win32/RivulistMain.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
  rivulist::WindowsConsole console;
  // After the console is attached: its Ctrl-C and close come to this program.
  rivulist::CatchStopRequests();
  const auto fileSystem = rivulist::MakeNativeFileSystem();
  // A run that completes never shows the window. After an error the user
  // may go on with the window, its text area empty.
  rivulist::BuildSettings defaults;
  defaults.byteOrderMark = rivulist::kByteOrderMarkByDefault;
  const rivulist::ProgramOutcome outcome =
      rivulist::RunCommandLine(*fileSystem, rivulist::CommandLineArguments(), console, defaults);
  if (outcome.stopped) rivulist::EndAsStopRequested();
  if (outcome.next == rivulist::ProgramOutcome::Next::Exit) return outcome.status;
  // The message is on the standard error already; where no dialog can be
  // shown it must not appear twice.
  if (outcome.failure && !rivulist::ReportError(nullptr, *outcome.failure, false)) return outcome.status;

  const rivulist::ComApartment com;
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  rivulist::FolderChooser chooser;
  rivulist::TForm1 form1(
      *fileSystem, {[&chooser](HWND owner) { return chooser.Choose(owner); },
                    [](HWND owner, const std::string& message) { return rivulist::ReportError(owner, message); }});
  if (!form1.Create()) return rivulist::WindowUnavailable(outcome, console);
  ::ShowWindow(form1.Handle(), show);
  ::UpdateWindow(form1.Handle());
  return form1.RunEventLoop();
}
