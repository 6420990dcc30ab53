#include "shell/win32/RivulistMain.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>

#include "platform/WideText.h"
#include "shell/ActionStatus.h"
#include "shell/ErrorDialog.h"

namespace rivulist {

namespace {

constexpr wchar_t kClassName[] = L"TForm1";
constexpr UINT kMenuItem2 = 2;
constexpr UINT kMemo1 = 1;
constexpr UINT kStatusBar1 = 3;
constexpr UINT_PTR kProgressTimer = 1;
// Often enough to see it move, rarely enough that painting it costs nothing.
constexpr UINT kProgressIntervalMs = 100;
// Posted by the action's thread once its result is ready.
constexpr UINT kActionEnded = WM_APP + 1;

// The window's outer position, and its size without the frame at 96 dots
// per inch: the menu bar takes its share of the height from the text area.
constexpr int kLeft = 388, kTop = 324, kWidth = 397, kHeight = 303;
constexpr UINT kBaseDpi = 96;
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
// The number icon.rc gives the program's icon.
constexpr WORD kIconResource = 1;

// What Windows 10 (1607 on) offers for a window on a monitor of its own
// scale, looked up so that an older Windows still starts the program, at
// the one scale it has.
struct PerMonitorDpi {
  UINT(WINAPI* forWindow)(HWND) = nullptr;
  BOOL(WINAPI* adjustWindowRect)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
  BOOL(WINAPI* parametersInfo)(UINT, UINT, void*, UINT, UINT) = nullptr;
};

template <typename Function>
void LookUp(HMODULE module, const char* name, Function& function) {
  // Through a plain function type, which any other may be cast from.
  function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

const PerMonitorDpi& Dpi() {
  static const PerMonitorDpi functions = [] {
    PerMonitorDpi found;
    const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    LookUp(user32, "GetDpiForWindow", found.forWindow);
    LookUp(user32, "AdjustWindowRectExForDpi", found.adjustWindowRect);
    LookUp(user32, "SystemParametersInfoForDpi", found.parametersInfo);
    return found;
  }();
  return functions;
}

UINT SystemDpi() {
  const HDC screen = ::GetDC(nullptr);
  const int dpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen != nullptr) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}

UINT WindowDpi(HWND window) {
  const UINT dpi = Dpi().forWindow != nullptr ? Dpi().forWindow(window) : 0;
  return dpi != 0 ? dpi : SystemDpi();
}

// The outer size of a window whose inside is the window's own at `dpi`.
SIZE FrameSize(UINT dpi) {
  RECT frame = {0, 0, ::MulDiv(kWidth, static_cast<int>(dpi), kBaseDpi),
                ::MulDiv(kHeight, static_cast<int>(dpi), kBaseDpi)};
  if (Dpi().adjustWindowRect != nullptr) {
    Dpi().adjustWindowRect(&frame, kStyle, FALSE, 0, dpi);
  } else {
    ::AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
  }
  return {frame.right - frame.left, frame.bottom - frame.top};
}

// The system's message font at `dpi`, or null.
HFONT MessageFont(UINT dpi) {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  if (Dpi().parametersInfo != nullptr) {
    if (!Dpi().parametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) return nullptr;
  } else {
    if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return nullptr;
    metrics.lfMessageFont.lfHeight =
        ::MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
  }
  return ::CreateFontIndirectW(&metrics.lfMessageFont);
}

// The program's icon at the size `metric` names, shared so it needs no
// freeing; Windows' generic one where the program has none.
HICON ProgramIcon(HINSTANCE instance, int widthMetric, int heightMetric) {
  const auto icon =
      static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                      ::GetSystemMetrics(widthMetric), ::GetSystemMetrics(heightMetric), LR_SHARED));
  return icon != nullptr ? icon : ::LoadIconW(nullptr, IDI_APPLICATION);
}

class DropHandle {
 public:
  explicit DropHandle(HDROP drop) : drop_(drop) {}
  DropHandle(const DropHandle&) = delete;
  DropHandle& operator=(const DropHandle&) = delete;
  ~DropHandle() { ::DragFinish(drop_); }

  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    const UINT count = ::DragQueryFileW(drop_, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      std::wstring path(::DragQueryFileW(drop_, i, nullptr, 0), L'\0');
      ::DragQueryFileW(drop_, i, path.data(), static_cast<UINT>(path.size() + 1));
      paths.push_back(Utf8FromWide(path));
    }
    return paths;
  }

 private:
  HDROP drop_;
};

void NoteErrorAfterClose(const ActionResult& result) {
  // The user has left: no window to show a dialog over, and nothing left to
  // go on with. The message still goes where a console shows it.
  if (!result.error.empty()) std::fprintf(stderr, "rivulist: %s\n", result.error.c_str());
}

}  // namespace

// Turns the window's messages into its handlers.
struct TForm1Messages {
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      form->form_ = window;
      ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm1*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
      case WM_SIZE: form->FitMemo(); return 0;
      case WM_DPICHANGED: {
        // Moved to a monitor of another scale, or its scale changed: Windows
        // suggests where the window goes and how large it is there.
        form->UseFontFor(LOWORD(wParam));
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      case WM_SETFOCUS:
        if (form->memo1_ != nullptr) ::SetFocus(form->memo1_);
        return 0;
      case WM_COMMAND:
        if (HIWORD(wParam) == 0 && LOWORD(wParam) == kMenuItem2) {
          form->MenuItem2Click();
          return 0;
        }
        break;
      case WM_DROPFILES: {
        // The shell's drop is released at once, whether the drop is taken or not.
        const std::vector<std::string> paths = DropHandle(reinterpret_cast<HDROP>(wParam)).Paths();
        form->FormDropFiles(paths);
        return 0;
      }
      case WM_TIMER:
        if (wParam == kProgressTimer) {
          // A tick already queued when the action ended must not cover its summary.
          if (form->Busy()) form->ShowProgress();
          return 0;
        }
        break;
      case kActionEnded:
        // A stray one, from an action this window did not start, changes nothing.
        if (form->Busy()) form->ActionEnded();
        return 0;
      case WM_DESTROY:
        form->form_ = nullptr;
        form->memo1_ = nullptr;
        form->statusBar1_ = nullptr;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        ::PostQuitMessage(form->exitStatus_);
        return 0;
      default: break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
};

TForm1::TForm1(FileSystem& fileSystem, Dialogs dialogs)
    : dialogs_(std::move(dialogs)), action_(fileSystem, kByteOrderMarkByDefault) {}

TForm1::~TForm1() {
  if (form_ != nullptr) {
    // Going out of scope is no request to end the program: unhook first so
    // no quit message is left behind for a later event loop.
    ::SetWindowLongPtrW(form_, GWLP_USERDATA, 0);
    ::DestroyWindow(form_);
  }
  // The window is gone; the program ends only once the action has.
  if (Busy()) NoteErrorAfterClose(action_.Take());
  if (font_ != nullptr) ::DeleteObject(font_);
}

bool TForm1::Create() {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = TForm1Messages::Procedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = ProgramIcon(instance, SM_CXICON, SM_CYICON);
  windowClass.hIconSm = ProgramIcon(instance, SM_CXSMICON, SM_CYSMICON);
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kClassName;
  if (::RegisterClassExW(&windowClass) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
  ::InitCommonControlsEx(&controls);

  const HMENU mainMenu1 = ::CreateMenu();
  const HMENU menuItem1 = ::CreatePopupMenu();
  ::AppendMenuW(menuItem1, MF_STRING, kMenuItem2, L"フォルダ選択(&O)");
  ::AppendMenuW(mainMenu1, MF_POPUP, reinterpret_cast<UINT_PTR>(menuItem1), L"ファイル(&F)");

  // The window owns the menu once it exists; until then it is ours to free.
  const SIZE base = FrameSize(kBaseDpi);
  if (::CreateWindowExW(0, kClassName, L"Rivulist", kStyle, kLeft, kTop, base.cx, base.cy, nullptr, mainMenu1, instance,
                        this) == nullptr) {
    ::DestroyMenu(mainMenu1);
    return false;
  }
  // Only now is it known which monitor the window is on, and at what scale.
  const UINT dpi = WindowDpi(form_);
  if (dpi != kBaseDpi) {
    const SIZE scaled = FrameSize(dpi);
    ::SetWindowPos(form_, nullptr, 0, 0, scaled.cx, scaled.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  memo1_ = ::CreateWindowExW(
      WS_EX_CLIENTEDGE, L"EDIT", L"",
      WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ES_NOHIDESEL, 0,
      0, 0, 0, form_, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kMemo1)), instance, nullptr);
  if (memo1_ == nullptr) return false;
  statusBar1_ = ::CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, form_,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kStatusBar1)), instance, nullptr);
  if (statusBar1_ == nullptr) return false;
  UseFontFor(dpi);
  // The user may paste or type as much as they like; the next action replaces it.
  ::SendMessageW(memo1_, EM_SETLIMITTEXT, 0, 0);
  FitMemo();
  ::DragAcceptFiles(form_, TRUE);
  return true;
}

std::string TForm1::MemoText() const {
  if (memo1_ == nullptr) return {};
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(memo1_)), L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(memo1_, text.data(), static_cast<int>(text.size() + 1))));
  return Utf8FromWide(text);
}

std::string TForm1::StatusText() const {
  if (statusBar1_ == nullptr) return {};
  const std::size_t length = LOWORD(::SendMessageW(statusBar1_, SB_GETTEXTLENGTHW, 0, 0));
  std::wstring text(length + 1, L'\0');  // the control writes its terminator too
  ::SendMessageW(statusBar1_, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text.data()));
  text.resize(length);
  return Utf8FromWide(text);
}

void TForm1::MenuItem2Click() {
  // The command is greyed out during an action; this is for a message sent
  // all the same.
  if (Busy()) return;
  const std::optional<std::string> folder = dialogs_.chooseFolder(form_);
  if (folder) RunAndShow({*folder});
}

void TForm1::FormDropFiles(const std::vector<std::string>& paths) { RunAndShow(paths); }

void TForm1::RunAndShow(const std::vector<std::string>& paths) {
  if (form_ == nullptr) return;
  // The action's thread only wakes this one, which reads the result. Once
  // the window is gone the message has nowhere to go, and is lost.
  const HWND window = form_;
  if (!action_.Start(paths, "\r\n", [window] { ::PostMessageW(window, kActionEnded, 0, 0); })) return;
  SetBusy(true);
  ShowProgress();
}

void TForm1::ShowProgress() {
  ::SendMessageW(statusBar1_, SB_SETTEXTW, 0,
                 reinterpret_cast<LPARAM>(WideFromUtf8(RunningStatus(action_.Progress())).c_str()));
}

void TForm1::ActionEnded() {
  const ActionResult result = action_.Take();
  SetBusy(false);
  ::SendMessageW(statusBar1_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(WideFromUtf8(EndedStatus(result)).c_str()));
  if (result.text) ::SetWindowTextW(memo1_, WideFromUtf8(*result.text).c_str());
  // An action that ended on an error, or that built all but the playlists
  // it passed over.
  if (result.error.empty()) return;
  if (!dialogs_.reportError(form_, result.error) && form_ != nullptr) {
    exitStatus_ = kExitAfterError;
    ::DestroyWindow(form_);
  }
}

void TForm1::SetBusy(bool busy) {
  ::EnableMenuItem(::GetMenu(form_), kMenuItem2, MF_BYCOMMAND | (busy ? MF_GRAYED : MF_ENABLED));
  // A window that takes no files makes the shell show the drop refused.
  ::DragAcceptFiles(form_, busy ? FALSE : TRUE);
  if (busy) {
    ::SetTimer(form_, kProgressTimer, kProgressIntervalMs, nullptr);
  } else {
    ::KillTimer(form_, kProgressTimer);
  }
}

void TForm1::UseFontFor(unsigned dpi) {
  if (memo1_ == nullptr || statusBar1_ == nullptr) return;
  const HFONT font = MessageFont(dpi);
  if (font == nullptr) return;
  ::SendMessageW(memo1_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  ::SendMessageW(statusBar1_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // The parts no longer use the old font, which may go now.
  if (font_ != nullptr) ::DeleteObject(font_);
  font_ = font;
  FitMemo();
}

void TForm1::FitMemo() {
  if (memo1_ == nullptr) return;
  RECT client;
  ::GetClientRect(form_, &client);
  int statusHeight = 0;
  if (statusBar1_ != nullptr) {
    // The status bar places itself along the bottom when told of a new size.
    ::SendMessageW(statusBar1_, WM_SIZE, 0, 0);
    RECT bar;
    ::GetWindowRect(statusBar1_, &bar);
    statusHeight = bar.bottom - bar.top;
  }
  ::MoveWindow(memo1_, 0, 0, client.right, client.bottom - statusHeight, TRUE);
}

int TForm1::RunEventLoop() {
  MSG message;
  BOOL got;
  while ((got = ::GetMessageW(&message, nullptr, 0, 0)) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return got == 0 ? static_cast<int>(message.wParam) : kExitAfterError;
}

}  // namespace rivulist
