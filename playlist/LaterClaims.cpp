#include "playlist/LaterClaims.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace rivulist {

namespace {

// A byte as a playlist's name compares it: a separator as the '_' it
// becomes, and, where case is ignored, an ASCII capital as its small letter.
char Folded(char c, bool ignoresCase) {
  if (c == '/') return '_';
  return ignoresCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameFlat(std::string_view a, std::string_view b, bool ignoresCase) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Folded(a[i], ignoresCase) != Folded(b[i], ignoresCase)) return false;
  }
  return true;
}

// Names that share a hash are told apart by their bytes.
std::uint32_t FlatHash(std::string_view name, bool ignoresCase) {
  std::uint32_t hash = 2166136261U;
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(Folded(c, ignoresCase))) * 16777619U;
  return hash;
}

// Whether the path `path` ("A/B") could begin one that flattens to `flat`
// ("A_B_C"): it flattens to all of it, or to a part that ends where a name
// does.
bool MayBegin(std::string_view path, std::string_view flat, bool ignoresCase) {
  return path.size() <= flat.size() && SameFlat(flat.substr(0, path.size()), path, ignoresCase) &&
         (path.size() == flat.size() || Folded(flat[path.size()], false) == '_');
}

// Whether the path `path` lies below one that flattens to `flat`.
bool LiesBelow(std::string_view path, std::string_view flat, bool ignoresCase) {
  return path.size() > flat.size() && path[flat.size()] == '/' &&
         SameFlat(path.substr(0, flat.size()), flat, ignoresCase);
}

// `below` of a folder without the part `above` holds and without its last
// separator.
std::string_view Relative(std::string_view below, std::string_view above) {
  below.remove_prefix(above.size());
  if (!below.empty()) below.remove_suffix(1);
  return below;
}

// Finds whether a folder whose path below `above` flattens to `flat` gets a
// playlist, where playlists gather their subfolders: anything below it with
// tracks.
class Probe final : public WalkVisitor {
 public:
  Probe(std::string_view above, std::string_view flat, bool gather, bool ignoresCase)
      : above_(above), flat_(flat), gather_(gather), ignoresCase_(ignoresCase) {}

  void Prepare(WalkedFolder&) override {}
  void Finish(std::shared_ptr<WalkedFolder> folder) override {
    if (!folder->holdsTracks) return;
    const std::string_view path = Relative(folder->below, above_);
    if (SameFlat(path, flat_, ignoresCase_) || (gather_ && LiesBelow(path, flat_, ignoresCase_))) taken = true;
  }

  bool taken = false;

 private:
  const std::string_view above_;
  const std::string_view flat_;
  const bool gather_;
  const bool ignoresCase_;
};

}  // namespace

LaterClaims::LaterClaims(FileSystem& fileSystem, const std::string& root, const Selection& selection,
                         const BuildSettings& settings, std::function<bool()> ignoresCase)
    : fs_(fileSystem),
      root_(root),
      selection_(selection),
      settings_(settings),
      askIgnoresCase_(std::move(ignoresCase)) {}

bool LaterClaims::Taken(const WalkedFolder& folder, std::string_view rootBaseName, bool rootHasPlaylist) {
  if (ignoresCase_ < 0) ignoresCase_ = askIgnoresCase_() ? 1 : 0;
  const bool ignoresCase = ignoresCase_ == 1;
  const WalkedFolder* child = &folder;
  for (const WalkedFolder* above = folder.parent; above != nullptr; child = above, above = above->parent) {
    const std::string_view flat = Relative(folder.below, above->below);
    // The root's own playlist is written last.
    if (above->parent == nullptr && rootHasPlaylist && SameFlat(flat, rootBaseName, ignoresCase)) return true;
    for (std::size_t end = 1; end <= flat.size(); ++end) {
      if (end < flat.size() && Folded(flat[end], false) != '_') continue;
      const std::string_view part = flat.substr(0, end);
      // Where case counts, no later sibling bears the name of the one the
      // walk is in.
      if (!ignoresCase && part == child->name) continue;
      std::string first;
      if (LaterSubfolder(*above, part, child->entry, first) && Walked(*above, first, flat)) return true;
    }
  }
  return false;
}

bool LaterClaims::LaterSubfolder(const WalkedFolder& above, std::string_view name, std::uint32_t after,
                                 std::string& found) {
  const std::vector<FolderEntry>& entries = above.listing.entries;
  // A folder of a few subfolders is looked through; a library's root, with
  // thousands, gets an index once.
  constexpr std::size_t kLookedThrough = 16;
  if (above.subfolders.size() <= kLookedThrough) {
    for (const std::uint32_t at : above.subfolders) {
      if (at > after && SameFlat(entries[at].name, name, ignoresCase_ == 1)) {
        found = entries[at].name;
        return true;
      }
    }
    return false;
  }
  const bool ignoresCase = ignoresCase_ == 1;
  const auto [index, made] = byName_.try_emplace(&above);
  Positions& positions = index->second;
  if (made) {
    positions.reserve(above.subfolders.size());
    for (const std::uint32_t at : above.subfolders) positions.push_back({FlatHash(entries[at].name, ignoresCase), at});
    std::sort(positions.begin(), positions.end(), [](const Named& a, const Named& b) { return a.hash < b.hash; });
  }
  const std::uint32_t hash = FlatHash(name, ignoresCase);
  auto at = std::lower_bound(positions.begin(), positions.end(), hash,
                             [](const Named& named, std::uint32_t key) { return named.hash < key; });
  // Of the subfolders so named, the last in the listing.
  std::uint32_t last = 0;
  bool any = false;
  for (; at != positions.end() && at->hash == hash; ++at) {
    if (at->at > after && (!any || at->at > last) && SameFlat(entries[at->at].name, name, ignoresCase)) {
      last = at->at;
      any = true;
    }
  }
  if (any) found = entries[last].name;
  return any;
}

bool LaterClaims::Walked(const WalkedFolder& above, const std::string& first, std::string_view flat) {
  Walk::Settings walk;
  walk.startThread = settings_.startThread;
  walk.stop = settings_.stop;
  walk.start = above.below + first + "/";
  std::vector<const WalkedFolder*> chain;
  for (const WalkedFolder* at = &above; at != nullptr; at = at->parent) chain.push_back(at);
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
    walk.above.push_back((*at)->listing.identity.known ? (*at)->listing.identity : fs_.IdentityOf((*at)->path));
  }
  const std::string_view aboveBelow = above.below;
  const bool gather = settings_.includeSubfolders;
  const bool ignoresCase = ignoresCase_ == 1;
  walk.descend = [aboveBelow, flat, gather, ignoresCase](std::string_view below) {
    const std::string_view path = Relative(below, aboveBelow);
    return MayBegin(path, flat, ignoresCase) || (gather && LiesBelow(path, flat, ignoresCase));
  };
  Probe probe(aboveBelow, flat, gather, ignoresCase);
  FolderBudget budget = kFolderBudgetPerAction;
  Walk(fs_, root_, selection_, budget, walk, probe, nullptr).Run();
  return probe.taken;
}

}  // namespace rivulist
