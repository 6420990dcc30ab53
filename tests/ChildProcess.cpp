#include "tests/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace rivulist::testing {

namespace {

// A file the child writes its output to, opened and emptied by the parent:
// a child signalled before it gets that far must not leave the output of
// the run before it standing as its own.
class OutputFile {
 public:
  explicit OutputFile(const std::string& path)
      : fd_(::open(path.empty() ? "/dev/null" : path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

pid_t Start(const std::vector<std::string>& argv, const std::string& folder, const ChildOutput& output) {
  const OutputFile out(output.outPath);
  const OutputFile err(output.errPath);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out.fd(), 1);
    ::dup2(err.fd(), 2);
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
