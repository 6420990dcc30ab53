#include "tests/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace rivulist::testing {

namespace {

int OpenOutput(const std::string& path, int null) {
  return path.empty() ? null : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
}

pid_t Start(const std::vector<std::string>& argv, const std::string& folder, const ChildOutput& output) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(OpenOutput(output.outPath, null), 1);
    ::dup2(OpenOutput(output.errPath, null), 2);
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::alarm(60);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  return child;
}

ChildEnd Wait(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  ChildEnd end;
  if (WIFEXITED(status)) end.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

}  // namespace

ChildEnd RunChild(const std::vector<std::string>& argv, const std::string& folder, const std::string& errPath) {
  return Wait(Start(argv, folder, {{}, errPath}));
}

ChildEnd RunChild(const std::vector<std::string>& argv, const std::string& folder, const ChildOutput& output) {
  return Wait(Start(argv, folder, output));
}

ChildEnd RunChildSignalled(const std::vector<std::string>& argv, const std::string& folder, const ChildOutput& output,
                           int signal, std::chrono::microseconds after) {
  const pid_t child = Start(argv, folder, output);
  std::this_thread::sleep_for(after);
  // Not yet waited for, so the number is still the child's even when it
  // has ended.
  ::kill(child, signal);
  return Wait(child);
}

}  // namespace rivulist::testing
