/*
 * Runs the folder picker and the message boxes on the calling thread, which waits until the user
 * answers. Text is UTF-8 for the callers and UTF-16 at the dialogs, converted at that border.
 * ReportError and ShowText share one writer for the standard handles but use it in opposite order:
 * ReportError falls back to it when no box appears, ShowText tries it first.
 */
#include "shell/win32/Dialogs.h"

#include <windows.h>
#include <shobjidl.h>

#include <memory>

#include "platform/WideText.h"
#include "shell/ErrorDialog.h"

namespace rivulist {

namespace {

// One reference to a COM object, released when it goes.
template <typename Interface>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() {
    if (object_ != nullptr) object_->Release();
  }
  Interface* operator->() const { return object_; }
  Interface* get() const { return object_; }
  // Where a call that hands out a reference puts it.
  Interface** put() { return &object_; }

 private:
  Interface* object_ = nullptr;
};

struct TaskMemoryFree {
  void operator()(wchar_t* text) const { ::CoTaskMemFree(text); }
};

std::string ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return "rivulist";
    if (length < path.size()) {
      path.resize(length);
      return Utf8FromWide(path);
    }
    // A length equal to the buffer's size means the path was cut short: one of 300 characters
    // fails at 260 and fits at 520.
    path.resize(path.size() * 2);
  }
}

bool WriteToStandardHandle(DWORD which, std::string_view text) {
  const HANDLE handle = ::GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  // WriteFile may take only part of the text; a call that takes nothing counts as failure, or the
  // loop would never end.
  while (!text.empty()) {
    DWORD written = 0;
    if (!::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0) {
      return false;
    }
    text.remove_prefix(written);
  }
  return true;
}

}  // namespace

std::optional<std::string> FolderChooser::Choose(HWND__* owner) {
  ComRef<IFileOpenDialog> dialog;
  if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(dialog.put())))) {
    return std::nullopt;
  }
  // Read first, so that the dialog's default options stay set beside the added ones.
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // Folders with a path only (no library, no phone); the current folder of
  // the process stays where it was.
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR);
  dialog->SetTitle(L"Select Directory");
  // When the remembered folder no longer yields a shell item, say after it was deleted, the dialog
  // opens wherever it would by itself.
  if (!last_.empty()) {
    ComRef<IShellItem> folder;
    if (SUCCEEDED(::SHCreateItemFromParsingName(last_.c_str(), nullptr, IID_IShellItem,
                                                reinterpret_cast<void**>(folder.put())))) {
      dialog->SetFolder(folder.get());
    }
  }
  // Cancelled, or closed: nothing chosen, and the last folder stays.
  if (FAILED(dialog->Show(owner))) return std::nullopt;
  ComRef<IShellItem> chosen;
  if (FAILED(dialog->GetResult(chosen.put()))) return std::nullopt;
  wchar_t* path = nullptr;
  if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path))) return std::nullopt;
  // The caller must free the path the shell allocated; last_ takes a copy before that happens.
  const std::unique_ptr<wchar_t, TaskMemoryFree> owned(path);
  last_ = path;
  return Utf8FromWide(last_);
}

bool ReportError(HWND__* owner, std::string_view message, bool orPrint) {
  const std::string title = ErrorDialogTitle(ProgramPath());
  const int answer = ::MessageBoxW(owner, WideFromUtf8(ErrorDialogText(message, "\r\n")).c_str(),
                                   WideFromUtf8(title).c_str(), MB_ICONERROR | MB_OKCANCEL | MB_DEFBUTTON1);
  if (answer == IDOK) return true;
  // MessageBoxW gives 0 when it could show no box, so only then is the message printed; after
  // Cancel the user has already read it.
  if (answer != IDCANCEL && orPrint)
    WriteToStandardHandle(STD_ERROR_HANDLE, title + ": " + std::string(message) + "\n");
  return false;
}

void ShowText(std::string_view text) {
  // A write that fails partway also leads to the box, which shows the whole text again.
  if (WriteToStandardHandle(STD_OUTPUT_HANDLE, text)) return;
  ::MessageBoxW(nullptr, WideFromUtf8(text).c_str(), WideFromUtf8(ErrorDialogTitle(ProgramPath())).c_str(),
                MB_ICONINFORMATION | MB_OK);
}

}  // namespace rivulist
