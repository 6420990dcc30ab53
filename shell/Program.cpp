#include "shell/Program.h"

#include <chrono>
#include <ctime>
#include <exception>
#include <memory>
#include <optional>

#include "platform/ChangeWatch.h"
#include "platform/StopRequests.h"
#include "platform/TrackTags.h"
#include "playlist/Builder.h"
#include "playlist/Run.h"
#include "playlist/Watch.h"
#include "shell/Action.h"
#include "shell/CommandLine.h"
#include "shell/ProgressLine.h"

namespace rivulist {

namespace {

// The word --verbose prints after a playlist's label. Scripts read it, so
// the words stay as they are.
std::string OutcomeText(WriteOutcome outcome, const std::string& path, const std::string& reason) {
  switch (outcome) {
    case WriteOutcome::Created: return "new";
    case WriteOutcome::Replaced: return "changed";
    case WriteOutcome::Unchanged: return "unchanged";
    case WriteOutcome::CannotCreate:
    case WriteOutcome::WriteFailed:
    case WriteOutcome::NameRefused: break;
  }
  const std::string message = FailureMessage(outcome, path);
  return reason.empty() ? message : message + ": " + reason;
}

// Hears the run for every report the command line gives.
class RunReport final : public BuildObserver {
 public:
  RunReport(Console& console, const CommandLine& commandLine)
      : console_(console), lines_(commandLine.verbose || commandLine.settings.dryRun), verbose_(commandLine.verbose) {
    if (console.ErrIsTerminal() && !commandLine.quiet) {
      progress_.emplace([] { return std::chrono::steady_clock::now().time_since_epoch(); },
                        [&console](std::string_view text) { console.Err(text); }, commandLine.settings.dryRun,
                        commandLine.prune);
    }
  }

  void FolderVisited(const std::string& folder) override {
    if (progress_) progress_->FolderVisited(folder);
  }

  void PlaylistDone(const std::string& label, const std::string& path, WriteOutcome outcome,
                    const std::string& reason) override {
    if (lines_) Line(label + "\t" + OutcomeText(outcome, path, reason));
    // The run goes on without it, but ends as a failed run.
    if (outcome == WriteOutcome::NameRefused) Error(OutcomeText(outcome, path, reason));
    if (progress_) progress_->PlaylistDone(label, path, outcome, reason);
  }

  void FolderUnreadable(const std::string& folder, const std::string& reason) override {
    Error("cannot list '" + ShownFolder(folder) + "': " + reason);
    if (progress_) progress_->FolderUnreadable(folder, reason);
  }

  // The track is still listed, by its name: a fault of a file, not of the
  // run, named only when asked.
  void TrackWithoutTags(const std::string& path, const std::string& reason) override {
    if (verbose_) {
      if (progress_) progress_->Clear();
      console_.Err("rivulist: '" + path + "': no tags read (" + reason + ")\n");
    }
    if (progress_) progress_->TrackWithoutTags(path, reason);
  }

  // Only counted: the user asked for it, so there is nothing to say.
  void FolderLeftOut(const std::string& folder) override {
    if (progress_) progress_->FolderLeftOut(folder);
  }

  void FewerThreads(unsigned wanted, unsigned started, const std::string& reason) override {
    SayFewer("worker", wanted, started, reason, started == 0 ? "going on on one thread" : "going on with those");
  }

  void FewerRenamers(unsigned wanted, unsigned started, const std::string& reason) override {
    SayFewer("renaming", wanted, started, reason,
             started == 0 ? "playlists are put in place one after another" : "playlists are put in place by those");
  }

  void SayFewer(const char* threads, unsigned wanted, unsigned started, const std::string& reason, const char* then) {
    if (!verbose_) return;
    if (progress_) progress_->Clear();
    console_.Err("rivulist: could start only " + std::to_string(started) + " of " + std::to_string(wanted) + " " +
                 threads + " threads (" + reason + "); " + then + "\n");
  }

  void PlaylistRemoved(const std::string& name) override {
    if (lines_) Line(name + "\tremoved");
    if (progress_) progress_->Removed();
  }

  void Said(const std::string& message) override { Error(message); }

  void UpToDate(std::size_t roots, std::size_t written) override {
    // Each update's lines are read as it ends, by a log or a pipe, not when
    // the watch is stopped.
    console_.Flush();
    if (!progress_) return;
    // The first run ends as any run does, with its summary.
    if (!watching_) progress_->Finish();
    watching_ = true;
    char time[16] = "";
    const std::time_t now = std::time(nullptr);
    if (const std::tm* local = std::localtime(&now)) std::strftime(time, sizeof time, "%H:%M:%S", local);
    progress_->Show("Watching " + Counted(roots, "folder", "folders") + ": up to date at " + time + " (" +
                    Counted(written, "playlist", "playlists") + " written)");
  }

  void Clear() {
    if (progress_) progress_->Clear();
  }

  void Error(const std::string& message) {
    if (progress_) progress_->Clear();
    console_.Err("rivulist: " + message + "\n");
  }

  void Finish() {
    if (progress_) progress_->Finish();
  }

 private:
  void Line(const std::string& text) {
    // The status line may share the terminal: clear it first, so no report
    // line starts in the middle of it.
    if (progress_) progress_->Clear();
    console_.Out(text + "\n");
  }

  Console& console_;
  const bool lines_;
  const bool verbose_;
  std::optional<ProgressLine> progress_;
  bool watching_ = false;
};

ProgramOutcome UsageError(Console& console, const std::string& error) {
  console.Err("rivulist: " + error + "\n" + kUsageHint + "\n");
  return {ProgramOutcome::Next::Exit, kExitUsage, std::nullopt};
}

}  // namespace

ProgramOutcome RunCommandLine(FileSystem& fileSystem, const std::vector<std::string>& arguments, Console& console,
                              const BuildSettings& defaults) {
  const CommandLine commandLine = ParseCommandLine(arguments, defaults, fileSystem.Style());
  switch (commandLine.mode) {
    case CommandLine::Mode::Help: console.Answer(UsageText(defaults, fileSystem.Style())); return {};
    case CommandLine::Mode::Version: console.Answer(VersionText()); return {};
    case CommandLine::Mode::UsageError: return UsageError(console, commandLine.error);
    case CommandLine::Mode::Window: return {ProgramOutcome::Next::Window, 0, std::nullopt};
    case CommandLine::Mode::Build: break;
  }
  for (const CommandLine::Doubtful& doubtful : commandLine.doubtful) {
    if (!fileSystem.IsDirectory(doubtful.argument)) return UsageError(console, doubtful.error);
  }

  RunReport report(console, commandLine);
  // From here on a stop request waits for the run to clean up; the program
  // entry then ends the program as the request would have.
  const RunGoingOn going;
  // Gone before `going`, on every path: the lines said for the playlists
  // put in place are written out while a stop request still waits, not
  // lost with the buffer when it ends the program.
  const struct WrittenOut {
    Console& console;
    ~WrittenOut() { console.Flush(); }
  } writtenOut{console};
  const auto stopped = [&] {
    report.Error("interrupted");
    return ProgramOutcome{ProgramOutcome::Next::Exit, 1, std::nullopt, true};
  };
  RunOutcome outcome;
  try {
    // The labels are never shown here; what was written is reported as it
    // goes instead.
    RunOptions options;
    options.settings = commandLine.settings;
    options.into = commandLine.into;
    options.prune = commandLine.prune;
    options.settings.stop = &StopRequested();
    // Made only where asked for: without it no track is ever opened.
    std::unique_ptr<TagReader> tagReader;
    if (options.settings.trackInfo || options.settings.albumOrder) {
      tagReader = MakeTagReader();
      options.settings.tagReader = tagReader.get();
    }
    if (commandLine.watch) {
      WatchSettings watching{commandLine.settle, commandLine.poll, {}};
      const std::unique_ptr<ChangeWatch> watch = MakeChangeWatch(watching.noWatch);
      outcome = WatchAction(fileSystem, watch.get(), commandLine.folders, options, watching, &report);
      // Stopped between two updates: nothing was under way, so nothing is
      // said, and the program ends as the request asks.
      if (StopRequested()) {
        report.Clear();
        return {ProgramOutcome::Next::Exit, 0, std::nullopt, true};
      }
    } else {
      outcome = RunAction(fileSystem, commandLine.folders, options, &report);
    }
  } catch (const RunStopped&) {
    return stopped();
  } catch (const std::exception& error) {
    // Printed even when the dialog follows, so the message outlives a
    // window system that refuses the window.
    report.Error(ErrorLine(error));
    return {ProgramOutcome::Next::Window, 1, ErrorLine(error)};
  }
  if (outcome.refused) return {ProgramOutcome::Next::Exit, 1, std::nullopt};
  if (StopRequested()) return stopped();
  report.Finish();
  return {ProgramOutcome::Next::Exit, outcome.status, std::nullopt};
}

int WindowUnavailable(const ProgramOutcome& outcome, Console& console) {
  if (!outcome.failure) console.Err("rivulist: no display to open the window on; give a FOLDER to run without one\n");
  return 1;
}

}  // namespace rivulist
