#include "platform/StopRequests.h"

#include <windows.h>

namespace rivulist {

namespace {

std::atomic<bool> stopRequested{false};
std::atomic<int> runsGoingOn{0};

// What Windows ends a program with on Ctrl-C when no handler takes it.
constexpr UINT kStoppedExitCode = 0xC000013A;  // STATUS_CONTROL_C_EXIT

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  stopRequested.store(true);
  // Nothing staged to remove: ends the program as Windows' own handler
  // would, by its status. Wine's own handler ends it with status 0, which
  // a script would take for success.
  if (runsGoingOn.load() == 0) ::ExitProcess(kStoppedExitCode);
  // Windows ends the program as soon as this returns from a close, so the
  // handler waits for the run to clean up and end it.
  if (event == CTRL_CLOSE_EVENT) ::Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void CatchStopRequests() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

const std::atomic<bool>& StopRequested() { return stopRequested; }

RunGoingOn::RunGoingOn() { runsGoingOn.fetch_add(1); }

RunGoingOn::~RunGoingOn() { runsGoingOn.fetch_sub(1); }

void EndAsStopRequested(std::string_view line) {
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  if (!line.empty() && err != nullptr && err != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    ::WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }
  ::ExitProcess(kStoppedExitCode);
}

}  // namespace rivulist
