#include "shell/Program.h"

#include <chrono>
#include <exception>
#include <map>
#include <optional>
#include <unordered_set>

#include "platform/StopRequests.h"
#include "playlist/Builder.h"
#include "playlist/PathRules.h"
#include "playlist/Prune.h"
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

// A folder as the user would write it: without the separator the walk
// adds, but for a root such as "/" or "D:\\".
std::string ShownFolder(const std::string& folder) {
  if (folder.size() < 2 || folder[folder.size() - 2] == ':') return folder;
  return folder.substr(0, folder.size() - 1);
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
    // Only pruning needs the names, and on a large library they would be
    // most of the run's memory.
    if (keepNames_) {
      const std::string_view name = LastNamePart(path, style_);
      written_[path.substr(0, path.size() - name.size())].emplace(name);
    }
    if (outcome == WriteOutcome::CannotCreate || outcome == WriteOutcome::WriteFailed) failed_ = true;
    if (lines_) Line(label + "\t" + OutcomeText(outcome, path, reason));
    // The run goes on without it, but ends as a failed run.
    if (outcome == WriteOutcome::NameRefused) {
      failed_ = true;
      Error(OutcomeText(outcome, path, reason));
    }
    if (progress_) progress_->PlaylistDone(label, path, outcome, reason);
  }

  void FolderUnreadable(const std::string& folder, const std::string& reason) override {
    unreadable_ = true;
    Error("cannot list '" + ShownFolder(folder) + "': " + reason);
    if (progress_) progress_->FolderUnreadable(folder, reason);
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

  void Removed(const std::string& name) {
    if (lines_) Line(name + "\tremoved");
    if (progress_) progress_->Removed();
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
  // True when a folder could not be listed: its playlists may be missing.
  bool unreadable() const { return unreadable_; }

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
  bool unreadable_ = false;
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

  RunReport report(console, commandLine, fileSystem.Style());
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
  // Pruning goes through the roots as the run opened them, so it removes
  // nothing from a folder the run did not write into.
  OpenRoots roots;
  int status = 0;
  // Said before the build, which may take minutes, and the other folders
  // are still built: a typo in one of many must not cost the rest.
  for (const std::string& folder : commandLine.folders) {
    const std::string why = WhyNoFolder(fileSystem, folder);
    if (why.empty()) continue;
    report.Error("'" + folder + "': " + why);
    status = 1;
  }
  // A folder to write into that cannot take the playlists, or that no
  // relative path leads from to a root, would make every line wrong:
  // nothing is built.
  std::optional<IntoFolder> into;
  if (!commandLine.into.empty()) {
    into.emplace();
    const std::string why = PrepareIntoFolder(fileSystem, commandLine.into, commandLine.settings.dryRun, *into);
    if (!why.empty()) {
      report.Error("'" + commandLine.into + "': " + why);
      return {ProgramOutcome::Next::Exit, 1, std::nullopt};
    }
    for (const std::string& folder : commandLine.folders) {
      if (!fileSystem.IsDirectory(folder) || WayToRoot(fileSystem, *into, RootPath(folder, fileSystem.Style()))) {
        continue;
      }
      report.Error("no relative path leads from '" + commandLine.into + "' to '" + folder + "'");
      return {ProgramOutcome::Next::Exit, 1, std::nullopt};
    }
  }
  try {
    // The labels are never shown here; what was written is reported as it
    // goes instead.
    BuildSettings settings = commandLine.settings;
    settings.stop = &StopRequested();
    RunAction(fileSystem, commandLine.folders, settings, &report, commandLine.prune ? &roots : nullptr,
              into ? &*into : nullptr);
  } catch (const RunStopped&) {
    return stopped();
  } catch (const std::exception& error) {
    // Printed even when the dialog follows, so the message outlives a
    // window system that refuses the window.
    report.Error(ErrorLine(error));
    return {ProgramOutcome::Next::Window, 1, ErrorLine(error)};
  }

  if (report.unreadable() || report.failed()) status = 1;
  // A folder that could not be listed may hold the tracks of a playlist
  // that looks stale: nothing is pruned after such a run.
  if (commandLine.prune && !report.failed() && !report.unreadable()) {
    std::unordered_set<std::string> pruned;
    for (const std::string& folder : commandLine.folders) {
      const std::string root = RootPath(folder, fileSystem.Style());
      const std::string playlists = into ? into->path : root;
      const auto open = roots.find(playlists);
      if (open == roots.end() || !open->second.folder || !pruned.insert(root).second) continue;
      // The tracks are looked for through the root as the run opened it,
      // or, when the playlists lie elsewhere, as it is opened now.
      PlaylistTarget rootOpened;
      std::string way;
      if (into) {
        rootOpened = OpenPlaylistTarget(fileSystem, root, false);
        const std::optional<std::string> found = WayToRoot(fileSystem, *into, root);
        if (!rootOpened.folder || !found) continue;
        way = *found;
      }
      const PrunePlace place{open->second.folder.get(), playlists,
                             into ? rootOpened.folder.get() : open->second.folder.get(),
                             PlaylistFormatFor(commandLine.settings, fileSystem.Style(), way)};
      PruneStalePlaylists(fileSystem, place, report.WrittenInto(fileSystem, playlists),
                          {[&](const std::string& name) { report.Removed(name); },
                           [&](const std::string& message) {
                             report.Error(message);
                             status = 1;
                           },
                           [&](const std::string& message) { report.Error(message); }});
    }
  }
  if (StopRequested()) return stopped();
  report.Finish();
  return {ProgramOutcome::Next::Exit, status, std::nullopt};
}

int WindowUnavailable(const ProgramOutcome& outcome, Console& console) {
  if (!outcome.failure) console.Err("rivulist: no display to open the window on; give a FOLDER to run without one\n");
  return 1;
}

}  // namespace rivulist
