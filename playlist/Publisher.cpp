#include "playlist/Publisher.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <utility>

#include "platform/WindowsDeviceNames.h"
#include "playlist/DryRunFolder.h"
#include "playlist/LowerUtf8.h"

namespace rivulist {

namespace {

// Renames on a share: as many at once as measured to keep the slow test
// mount's renames into one folder coming, and how many playlists may wait
// for theirs before the walk waits.
constexpr std::size_t kMostRenamesInFlight = 64;

bool Fails(WriteOutcome outcome) {
  return outcome == WriteOutcome::CannotCreate || outcome == WriteOutcome::WriteFailed;
}

}  // namespace

// Remembers names in a fixed 512 KiB: says whether a name may have been
// seen before (a false yes is rare and harmless) and never misses one that
// was. 200,000 names give a false yes about once in a hundred.
class Publisher::NameFilter {
 public:
  NameFilter() {
    if (!words_) throw std::bad_alloc();
  }

  // Adds the name, by its hash; true when it may have been added before.
  bool Insert(std::size_t hash) {
    // Two probes from one hash: the hash itself, and the hash with its high
    // half folded into a multiple of it.
    const std::size_t first = hash % kBits;
    const std::size_t second = (hash >> 32 ^ hash * 0x9E3779B97F4A7C15ull) % kBits;
    const bool seen = Test(first) && Test(second);
    Set(first);
    Set(second);
    return seen;
  }

 private:
  static constexpr std::size_t kBits = std::size_t{1} << 22;
  static constexpr std::size_t kWordBits = 64;
  struct Free {
    void operator()(std::uint64_t* words) const { std::free(words); }
  };

  bool Test(std::size_t bit) const { return (words_[bit / kWordBits] >> bit % kWordBits & 1u) != 0; }
  void Set(std::size_t bit) { words_[bit / kWordBits] |= std::uint64_t{1} << bit % kWordBits; }

  // From calloc, whose memory this large comes zeroed from the system, a
  // page at a time as it is first touched: zeroed here it cost every run
  // 128 page faults before its walk could start.
  std::unique_ptr<std::uint64_t[], Free> words_{
      static_cast<std::uint64_t*>(std::calloc(kBits / kWordBits, sizeof(std::uint64_t)))};
};

std::string FailureMessage(WriteOutcome outcome, const std::string& path) {
  switch (outcome) {
    case WriteOutcome::Created:
    case WriteOutcome::Replaced:
    case WriteOutcome::Unchanged: break;
    case WriteOutcome::CannotCreate:
    case WriteOutcome::NameRefused: return "Unable to create file \"" + path + "\"";
    // Said with the file, so a failure among many renames in flight says
    // which one failed.
    case WriteOutcome::WriteFailed: return "Stream write error in file \"" + path + "\"";
  }
  return {};
}

PlaylistDestination OpenDestination(FileSystem& fileSystem, const std::string& path, bool dryRun) {
  PlaylistDestination target;
  target.path = path;
  target.folder = fileSystem.OpenPlaylistFolder(path, target.reason);
  target.processNumber = fileSystem.ProcessNumber();
  target.style = fileSystem.Style();
  if (!target.folder) return target;
  if (dryRun) {
    // Its changes stay in memory, where a rename waits for nothing.
    target.folder = std::make_unique<DryRunFolder>(std::move(target.folder));
    return target;
  }
  target.storage = fileSystem.StorageOf(path);
  return target;
}

PlaylistDestination DestinationToBeMade(FileSystem& fileSystem, const std::string& path,
                                        std::unique_ptr<PlaylistFolder> above) {
  PlaylistDestination target;
  target.path = path;
  target.folder = std::make_unique<DryRunFolder>(FolderToBeMade(std::move(above)));
  target.processNumber = fileSystem.ProcessNumber();
  target.style = fileSystem.Style();
  return target;
}

Publisher::Publisher(const PlaylistDestination& target, const std::atomic<bool>* stop, BuildObserver* observer)
    : folderPath_(target.path),
      style_(target.style),
      stop_(stop),
      observer_(observer),
      replacement_(target.folder.get(), target.processNumber, target.reason),
      placedNames_(std::make_unique<NameFilter>()) {}

Publisher::~Publisher() = default;

void Publisher::StartRenamers(unsigned threads, const StepsInFlight::StartThread& startThread) {
  placing_ = std::make_unique<StepsInFlight>(threads, startThread);
  if (placing_->Threads() < placing_->WantedThreads() && observer_ != nullptr) {
    observer_->FewerRenamers(placing_->WantedThreads(), placing_->Threads(), placing_->StartFailure());
  }
}

void Publisher::Listed(std::string_view name, EntryType type) { names_.Add(name, type); }

void Publisher::ListingDone() {
  names_.Seal();
  namesListed_.store(true, std::memory_order_release);
}

StagedPlaylist Publisher::Stage(const std::string& name, std::span<const std::string_view> pieces) {
  // The one lowering of the name for all this playlist's questions, here on
  // the worker that prepares it.
  return Stage(name, LoweredHash(name), pieces);
}

StagedPlaylist Publisher::Stage(const std::string& name, std::uint64_t loweredHash,
                                std::span<const std::string_view> pieces, const PlaylistAsItIs* asItIs) {
  // Windows would open the device for any look at such a name, and no run
  // could ever write it: said for that playlist alone, which the folder
  // never hears of.
  if (style_ == PathStyle::Windows && IsWindowsDeviceName(name)) {
    return {name, WriteOutcome::NameRefused, kWindowsDeviceNameReason};
  }
  const NameSeen seen =
      namesListed_.load(std::memory_order_acquire) ? names_.Look(name, loweredHash) : NameSeen::Unknown;
  return replacement_.Stage(name, loweredHash, pieces, seen, true, asItIs);
}

StagedPlaylist Publisher::Stage(const std::string& name, std::string_view bytes, const PlaylistAsItIs& asItIs) {
  return Stage(name, LoweredHash(name), std::span<const std::string_view>(&bytes, 1), &asItIs);
}

PlaylistAsItIs Publisher::ReadAsItIs(const std::string& name) {
  if (style_ == PathStyle::Windows && IsWindowsDeviceName(name)) return {};
  const std::uint64_t loweredHash = LoweredHash(name);
  const NameSeen seen =
      namesListed_.load(std::memory_order_acquire) ? names_.Look(name, loweredHash) : NameSeen::Unknown;
  return replacement_.ReadAsItIs(name, loweredHash, seen);
}

void Publisher::PassOver(std::string label, std::string name) {
  StopIfAsked(stop_);
  if (!placing_) StartRenamers(0, {});
  StagedPlaylist staged(name, WriteOutcome::Unchanged);
  auto pending = std::make_shared<Pending>(Pending{std::move(label), std::move(name), std::move(staged)});
  toReport_.push_back({std::move(pending), false});
  ReportPlaced(placing_->Threads() == 0 ? 0 : kMostRenamesInFlight);
}

void Publisher::Publish(std::string label, std::string name, StagedPlaylist staged,
                        const std::function<std::vector<std::string_view>()>& bytesAgain) {
  StopIfAsked(stop_);
  if (!placing_) StartRenamers(0, {});
  auto pending = std::make_shared<Pending>(Pending{std::move(label), std::move(name), std::move(staged)});
  // One rule, in any case of the letters, for both questions a name this run
  // may have put in place already raises: every rename in flight ends first,
  // so the two cannot overtake each other, and the playlist is compared
  // again with what is there now. What the folder's listing showed no longer
  // holds for that name.
  // Lowered once, as it was staged; a playlist handed over unstaged is
  // lowered here.
  const std::uint64_t loweredHash =
      pending->staged.name() == pending->name ? pending->staged.loweredHash() : LoweredHash(pending->name);
  if (placedNames_->Insert(loweredHash)) {
    ReportPlaced(0);
    const std::vector<std::string_view> bytes = bytesAgain();
    pending->staged = Stage(pending->name, loweredHash, bytes);
    if (pending->staged.outcome() == WriteOutcome::Unchanged) {
      // Unchanged by a comparison that may have read what was there before
      // the earlier playlist's rename: what that rename put there decides.
      // Only a folder that ignores case records its renames.
      const auto renamed = renamedInAnyCase_.find(loweredHash);
      if (renamed != renamedInAnyCase_.end() && renamed->second != PlaylistDigest(bytes)) {
        pending->staged = replacement_.Stage(pending->name, loweredHash, bytes, NameSeen::Unknown, false);
      }
    }
  }
  if (pending->staged.pending() && replacement_.IgnoresCase()) {
    renamedInAnyCase_[loweredHash] = pending->staged.digest();
  }
  // A playlist that cannot be written ends the run where it stands in the
  // walk: nothing after it is handed over.
  if (placing_->Threads() == 0 || Fails(pending->staged.outcome())) {
    ReportPlaced(0);
    pending->staged.PutInPlace();
    Report(*pending);
    return;
  }
  // Reported in the walk's order, once its rename (if any) has ended.
  const bool rename = pending->staged.pending();
  if (rename) placing_->Start([pending] { pending->staged.PutInPlace(); });
  toReport_.push_back({std::move(pending), rename});
  ReportPlaced(kMostRenamesInFlight);
}

// Reports the playlists handed over whose renames have ended, oldest first,
// until at most `inFlight` are left.
void Publisher::ReportPlaced(std::size_t inFlight) {
  while (!toReport_.empty()) {
    if (toReport_.front().renamed && !placing_->TakeOldest(toReport_.size() > inFlight)) return;
    const std::shared_ptr<Pending> pending = std::move(toReport_.front().pending);
    toReport_.pop_front();
    Report(*pending);
  }
}

void Publisher::Report(const Pending& pending) {
  const StagedPlaylist& staged = pending.staged;
  const std::string path = folderPath_ + pending.name;
  if (observer_ != nullptr) observer_->PlaylistDone(pending.label, path, staged.outcome(), staged.reason());
  if (Fails(staged.outcome())) throw PlaylistError(FailureMessage(staged.outcome(), path), staged.reason());
}

}  // namespace rivulist
