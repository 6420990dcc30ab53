#include "shell/Program.h"

#include <chrono>
#include <exception>
#include <map>
#include <unordered_set>

#include "playlist/Builder.h"
#include "playlist/PathRules.h"
#include "shell/Action.h"
#include "shell/CommandLine.h"
#include "shell/ProgressLine.h"
#include "shell/Prune.h"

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
    case WriteOutcome::WriteFailed: break;
  }
  const std::string message = FailureMessage(outcome, path);
  return reason.empty() ? message : message + ": " + reason;
}

// Hears the run for every report the command line gives, and keeps which
// playlists it wrote, for the pruning after it.
class RunReport final : public BuildObserver {
 public:
  RunReport(Console& console, const CommandLine& commandLine, PathStyle style)
      : console_(console),
        lines_(commandLine.verbose || commandLine.settings.dryRun),
        verbose_(commandLine.verbose),
        keepNames_(commandLine.prune),
        style_(style) {
    if (console.ErrIsTerminal()) {
      progress_.emplace([] { return std::chrono::steady_clock::now().time_since_epoch(); },
                        [&console](std::string_view text) { console.Err(text); }, commandLine.settings.dryRun);
    }
  }

  void FolderVisited(const std::string& folder) override {
    if (progress_) progress_->FolderVisited(folder);
  }

  void PlaylistDone(const std::string& label, const std::string& path, WriteOutcome outcome,
                    const std::string& reason) override {
    // Only pruning needs the names, and on a large library they would be
    // most of the run's memory.
    if (keepNames_) {
      const std::string_view name = LastNamePart(path, style_);
      written_[path.substr(0, path.size() - name.size())].emplace(name);
    }
    if (outcome == WriteOutcome::CannotCreate || outcome == WriteOutcome::WriteFailed) failed_ = true;
    if (lines_) Line(label + "\t" + OutcomeText(outcome, path, reason));
    if (progress_) progress_->PlaylistDone(label, path, outcome, reason);
  }

  void FewerThreads(unsigned wanted, unsigned started, const std::string& reason) override {
    if (!verbose_) return;
    if (progress_) progress_->Clear();
    console_.Err("rivulist: could start only " + std::to_string(started) + " of " + std::to_string(wanted) +
                 " worker threads (" + reason + "); going on " +
                 (started == 0 ? std::string("on one thread") : "with those") + "\n");
  }

  void Removed(const std::string& name) {
    if (lines_) Line(name + "\tremoved");
  }

  void Error(const std::string& message) {
    if (progress_) progress_->Clear();
    console_.Err("rivulist: " + message + "\n");
  }

  void Finish() {
    if (progress_) progress_->Finish();
  }

  // True when a playlist failed, also one that a dry run only foresaw.
  bool failed() const { return failed_; }

  // The names this run wrote into `root`, under whatever spelling of the
  // root ("Music" and "./Music" are one folder) they were written.
  std::unordered_set<std::string> WrittenInto(FileSystem& fileSystem, const std::string& root) const {
    std::unordered_set<std::string> names;
    const std::string resolved = fileSystem.ResolvedPath(root);
    for (const auto& [spelling, written] : written_) {
      if (spelling == root || (!resolved.empty() && fileSystem.ResolvedPath(spelling) == resolved)) {
        names.insert(written.begin(), written.end());
      }
    }
    return names;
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
  const bool keepNames_;
  const PathStyle style_;
  std::optional<ProgressLine> progress_;
  std::map<std::string, std::unordered_set<std::string>> written_;
  bool failed_ = false;
};

ProgramOutcome UsageError(Console& console, const std::string& error) {
  console.Err("rivulist: " + error + "\n" + kUsageHint + "\n");
  return {ProgramOutcome::Next::Exit, kExitUsage, std::nullopt};
}

// The message on the standard error says why, where the system told; the
// dialog keeps to the message alone.
std::string Described(const std::exception& error) {
  const auto* playlistError = dynamic_cast<const PlaylistError*>(&error);
  if (playlistError == nullptr || playlistError->reason().empty()) return error.what();
  return std::string(error.what()) + ": " + playlistError->reason();
}

}  // namespace

ProgramOutcome RunCommandLine(FileSystem& fileSystem, const std::vector<std::string>& arguments, Console& console) {
  const CommandLine commandLine = ParseCommandLine(arguments);
  switch (commandLine.mode) {
    case CommandLine::Mode::Help: console.Answer(UsageText()); return {};
    case CommandLine::Mode::Version: console.Answer(VersionText()); return {};
    case CommandLine::Mode::UsageError: return UsageError(console, commandLine.error);
    case CommandLine::Mode::Window: return {ProgramOutcome::Next::Window, 0, std::nullopt};
    case CommandLine::Mode::Build: break;
  }
  for (const CommandLine::Doubtful& doubtful : commandLine.doubtful) {
    if (!fileSystem.IsDirectory(doubtful.argument)) return UsageError(console, doubtful.error);
  }

  RunReport report(console, commandLine, fileSystem.Style());
  try {
    // The labels are never shown here; what was written is reported as it
    // goes instead.
    BuildSettings settings = commandLine.settings;
    settings.keepLabels = false;
    RunAction(fileSystem, commandLine.folders, settings, &report);
  } catch (const std::exception& error) {
    // Printed even when the dialog follows, so the message outlives a
    // window system that refuses the window.
    report.Error(Described(error));
    return {ProgramOutcome::Next::Window, 1, error.what()};
  }

  int status = 0;
  if (commandLine.prune && !report.failed()) {
    std::unordered_set<std::string> pruned;
    for (const std::string& folder : commandLine.folders) {
      if (!fileSystem.IsDirectory(folder)) continue;
      const std::string root = RootPath(folder, fileSystem.Style());
      if (!pruned.insert(root).second) continue;
      PruneStalePlaylists(fileSystem, root, report.WrittenInto(fileSystem, root), commandLine.settings.dryRun,
                          {[&](const std::string& name) { report.Removed(name); },
                           [&](const std::string& message) {
                             report.Error(message);
                             status = 1;
                           }});
    }
  }
  report.Finish();
  return {ProgramOutcome::Next::Exit, status, std::nullopt};
}

int WindowUnavailable(const ProgramOutcome& outcome, Console& console) {
  if (!outcome.failure) console.Err("rivulist: no display to open the window on; give a FOLDER to run without one\n");
  return 1;
}

}  // namespace rivulist
