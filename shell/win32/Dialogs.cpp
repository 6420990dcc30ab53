#include "shell/win32/Dialogs.h"

#include <windows.h>
#include <shlobj.h>

#include <memory>

#include "platform/WideText.h"
#include "shell/ErrorDialog.h"

namespace rivulist {

namespace {

// BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE: file-system
// folders only, the resizable dialog with a folder-name box and a new-folder
// button.
constexpr UINT kChooserFlags = 0x51;

struct ItemListFree {
  void operator()(ITEMIDLIST* list) const { ::CoTaskMemFree(list); }
};

int CALLBACK PreselectLastFolder(HWND dialog, UINT message, LPARAM, LPARAM data) {
  const auto* last = reinterpret_cast<const std::wstring*>(data);
  if (message == BFFM_INITIALIZED && !last->empty()) {
    ::SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(last->c_str()));
  }
  return 0;
}

std::string ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return "rivulist";
    if (length < path.size()) {
      path.resize(length);
      return Utf8FromWide(path);
    }
    path.resize(path.size() * 2);
  }
}

bool WriteToStandardHandle(DWORD which, std::string_view text) {
  const HANDLE handle = ::GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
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
  wchar_t displayName[MAX_PATH] = {};
  BROWSEINFOW info = {};
  info.hwndOwner = owner;
  info.pszDisplayName = displayName;
  info.lpszTitle = L"Select Directory";
  info.ulFlags = kChooserFlags;
  info.lpfn = PreselectLastFolder;
  info.lParam = reinterpret_cast<LPARAM>(&last_);
  const std::unique_ptr<ITEMIDLIST, ItemListFree> chosen(::SHBrowseForFolderW(&info));
  if (!chosen) return std::nullopt;
  wchar_t path[MAX_PATH] = {};
  if (!::SHGetPathFromIDListW(chosen.get(), path)) return std::nullopt;
  last_ = path;
  return Utf8FromWide(last_);
}

bool ReportError(HWND__* owner, std::string_view message, bool orPrint) {
  const std::string title = ErrorDialogTitle(ProgramPath());
  const int answer = ::MessageBoxW(owner, WideFromUtf8(ErrorDialogText(message, "\r\n")).c_str(),
                                   WideFromUtf8(title).c_str(), MB_ICONERROR | MB_OKCANCEL | MB_DEFBUTTON1);
  if (answer == IDOK) return true;
  if (answer != IDCANCEL && orPrint)
    WriteToStandardHandle(STD_ERROR_HANDLE, title + ": " + std::string(message) + "\n");
  return false;
}

void ShowText(std::string_view text) {
  if (WriteToStandardHandle(STD_OUTPUT_HANDLE, text)) return;
  ::MessageBoxW(nullptr, WideFromUtf8(text).c_str(), WideFromUtf8(ErrorDialogTitle(ProgramPath())).c_str(),
                MB_ICONINFORMATION | MB_OK);
}

}  // namespace rivulist
