// Times commands in alternation after a warm-up, so drift in the machine's
// load or cache falls on all alike, and prints each one's median wall time,
// its peak resident memory, and the median over the rounds of its ratio to
// the last command's time in the same round.
//
//   alternate ROUNDS [--prepare SHELL-COMMAND] -- NAME PROGRAM ARGS... [-- NAME PROGRAM ARGS...]...
//
// The prepare command runs before every run of every command, outside the
// timed region. The commands' output goes to /dev/null.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

struct Command {
  std::string name;
  std::vector<std::string> args;
  std::vector<double> seconds;
  long peakKiB = 0;
};

struct Run {
  double seconds;
  long peakKiB;
};

[[noreturn]] void Usage() {
  std::fprintf(stderr, "usage: alternate ROUNDS [--prepare CMD] -- NAME PROG ARGS... [-- NAME PROG ARGS...]...\n");
  std::exit(2);
}

Run Spawn(const std::vector<std::string>& args, bool quiet) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    std::fprintf(stderr, "alternate: cannot start %s\n", argv[0]);
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) std::exit(1);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "alternate: %s failed (status %d)\n", argv[0], status);
    std::exit(1);
  }
  return {elapsed.count(), usage.ru_maxrss};
}

void Prepare(const std::string& shell) {
  if (!shell.empty()) Spawn({"/bin/sh", "-c", shell}, false);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) Usage();
  const int rounds = std::atoi(args[0].c_str());
  if (rounds <= 0) Usage();
  std::size_t i = 1;
  std::string prepare;
  if (i + 1 < args.size() && args[i] == "--prepare") {
    prepare = args[i + 1];
    i += 2;
  }
  std::vector<Command> commands;
  for (; i < args.size(); ++i) {
    if (args[i] == "--") {
      commands.emplace_back();
    } else if (commands.empty()) {
      Usage();
    } else if (commands.back().name.empty()) {
      commands.back().name = args[i];
    } else {
      commands.back().args.push_back(args[i]);
    }
  }
  if (commands.size() < 2) Usage();
  for (const Command& command : commands) {
    if (command.args.empty()) Usage();
  }

  // One untimed round first: it fills the caches and the prepared state.
  for (int round = -1; round < rounds; ++round) {
    for (Command& command : commands) {
      Prepare(prepare);
      const Run run = Spawn(command.args, true);
      if (round < 0) continue;
      command.seconds.push_back(run.seconds);
      command.peakKiB = std::max(command.peakKiB, run.peakKiB);
    }
  }
  const Command& reference = commands.back();
  for (const Command& command : commands) {
    const auto [low, high] = std::minmax_element(command.seconds.begin(), command.seconds.end());
    std::vector<double> ratios;
    for (std::size_t round = 0; round < command.seconds.size(); ++round) {
      ratios.push_back(command.seconds[round] / reference.seconds[round]);
    }
    std::printf("  %-12s median %8.1f ms  (min %.1f, max %.1f)  peak %6.1f MiB  ratio %.2f\n", command.name.c_str(),
                Median(command.seconds) * 1000, *low * 1000, *high * 1000, command.peakKiB / 1024.0, Median(ratios));
  }
  return 0;
}
