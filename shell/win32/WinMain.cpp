#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <exception>

#include "platform/FileSystem.h"
#include "shell/Action.h"
#include "shell/CommandLine.h"
#include "shell/ErrorDialog.h"
#include "shell/win32/CommandLineArguments.h"
#include "shell/win32/Dialogs.h"
#include "shell/win32/RivulistMain.h"

namespace {

// The folder chooser's new-style dialog needs COM on this thread.
class ComApartment {
 public:
  ComApartment() : initialized_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (initialized_) ::CoUninitialize();
  }

 private:
  bool initialized_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
  using rivulist::CommandLine;
  const CommandLine commandLine = rivulist::ParseCommandLine(rivulist::CommandLineArguments());
  switch (commandLine.mode) {
    case CommandLine::Mode::Help: rivulist::ShowText(rivulist::UsageText()); return 0;
    case CommandLine::Mode::Version: rivulist::ShowText(rivulist::VersionText()); return 0;
    case CommandLine::Mode::Window:
    case CommandLine::Mode::Build: break;
  }

  const auto fileSystem = rivulist::MakeNativeFileSystem();
  if (commandLine.mode == CommandLine::Mode::Build) {
    // A run that completes never shows the window. After an error the user
    // may go on with the window, its text area empty.
    try {
      rivulist::RunAction(*fileSystem, commandLine.folders, commandLine.settings);
      return 0;
    } catch (const std::exception& error) {
      if (!rivulist::ReportError(nullptr, error.what())) return rivulist::kExitAfterError;
    }
  }

  const ComApartment com;
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  rivulist::FolderChooser chooser;
  rivulist::TForm1 form1(*fileSystem, {[&chooser](HWND owner) { return chooser.Choose(owner); },
                                       [](HWND owner, const std::string& message) {
                                         return rivulist::ReportError(owner, message);
                                       }});
  if (!form1.Create()) {
    rivulist::ShowText(rivulist::UsageText());
    return 0;
  }
  ::ShowWindow(form1.Handle(), show);
  ::UpdateWindow(form1.Handle());
  return form1.RunEventLoop();
}
