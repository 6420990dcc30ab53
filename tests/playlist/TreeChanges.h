#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "playlist/Run.h"

// The changes a library goes through, and the options each is tried under,
// for every test that brings playlists up to date after a change.
namespace rivulist::testing {

namespace fs = std::filesystem;

// A path's UTF-8 text, on either system.
inline std::string Utf8Of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// A playlist file as it lies: its bytes and the file they are in (its
// inode, or its file ID on Windows).
struct Lying {
  std::string bytes;
  std::uint64_t inode = 0;
  friend bool operator==(const Lying&, const Lying&) = default;
};

inline std::map<std::string, Lying> PlaylistsIn(const fs::path& folder) {
  std::map<std::string, Lying> found;
  if (!fs::exists(folder)) return found;
  const auto fileSystem = MakeNativeFileSystem();
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = Utf8Of(entry.path().filename());
    if (!entry.is_regular_file() || !name.ends_with(".m3u8")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    found[name] = {std::string(std::istreambuf_iterator<char>(in), {}),
                   fileSystem->IdentityOf(Utf8Of(entry.path())).node};
  }
  return found;
}

struct Change {
  const char* what;
  std::vector<std::string> tracks;  // below Music/, before the change
  std::function<void(const fs::path& music, const fs::path& outside)> change;
  std::vector<std::string> changed;  // the folders the change touched, below Music/
  // The folders the update lists, when the case says; `{"*"}` for any.
  std::vector<std::string> listed = {"*"};
  // Makes a symbolic link, which not every system lets a test make.
  bool link = false;
};

inline void Touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file).put('\n');
}

inline const std::vector<std::string> kLibrary = {"Artist/Album/1 One.mp3", "Artist/Album/2 Two.mp3",
                                                  "Artist/Live/1.mp3",      "Other/Album/1.flac",
                                                  "Älbum 日本/1.mp3",       "top.mp3"};

inline const Change kChanges[] = {
    {"a track added",
     kLibrary,
     [](const fs::path& m, const fs::path&) { Touch(m / "Artist/Album/3 Three.mp3"); },
     {"Artist/Album/"},
     {"Artist/", "Artist/Album/"}},
    {"a track removed",
     kLibrary,
     [](const fs::path& m, const fs::path&) { fs::remove(m / "Artist/Album/2 Two.mp3"); },
     {"Artist/Album/"}},
    {"the last track removed",
     kLibrary,
     [](const fs::path& m, const fs::path&) { fs::remove(m / "Artist/Live/1.mp3"); },
     {"Artist/Live/"}},
    {"a track renamed",
     kLibrary,
     [](const fs::path& m, const fs::path&) {
       fs::rename(m / "Artist/Album/2 Two.mp3", m / "Artist/Album/10 Two.mp3");
     },
     {"Artist/Album/"}},
    {"an album added",
     kLibrary,
     [](const fs::path& m, const fs::path&) {
       Touch(m / "Artist/New/1.mp3");
       Touch(m / "Artist/New/CD2/1.mp3");
     },
     {"Artist/New/"}},
    {"an album moved within the tree",
     kLibrary,
     [](const fs::path& m, const fs::path&) { fs::rename(m / "Artist/Album", m / "Other/Moved"); },
     {"Artist/Album/", "Other/Moved/"}},
    {"an album moved in from outside",
     kLibrary,
     [](const fs::path& m, const fs::path& o) {
       Touch(o / "In/CD1/1.mp3");
       Touch(o / "In/2.mp3");
       fs::rename(o / "In", m / "Other/In");
     },
     {"Other/In/"}},
    {"an album moved out",
     kLibrary,
     [](const fs::path& m, const fs::path& o) { fs::rename(m / "Other", o / "Other"); },
     {"Other/"}},
    {"an album renamed",
     kLibrary,
     [](const fs::path& m, const fs::path&) { fs::rename(m / "Artist/Album", m / "Artist/Renamed"); },
     {"Artist/Album/", "Artist/Renamed/"}},
    {"an album made hidden",
     kLibrary,
     [](const fs::path& m, const fs::path&) { fs::rename(m / "Artist/Album", m / "Artist/.Album"); },
     {"Artist/Album/", "Artist/.Album/"}},
    {"a .nomedia mark added",
     kLibrary,
     [](const fs::path& m, const fs::path&) { std::ofstream(m / "Artist/Album/.nomedia"); },
     {"Artist/Album/"}},
    {"a link to a folder added",
     kLibrary,
     [](const fs::path& m, const fs::path&) {
       fs::create_directories(m / "Links");
       fs::create_directory_symlink("../Other", m / "Links/ToOther");
     },
     {"Links/"},
     {"*"},
     true},
    {"a link that loops added",
     kLibrary,
     [](const fs::path& m, const fs::path&) { fs::create_directory_symlink("..", m / "Artist/Album/Up"); },
     {"Artist/Album/"},
     {"*"},
     true},
    {"a playlist edited by hand",
     kLibrary,
     [](const fs::path& m, const fs::path&) { std::ofstream(m / "Artist_Album.m3u8") << "edited\r\n"; },
     {"Artist/Album/"}},
    // Which of the two the walk finishes later, and so whose lines the file
    // holds, is up to the order the system lists them in.
    {"the one of two folders sharing a name whose playlist it is removed",
     {"A/B/1.mp3", "A_B/2.mp3", "x.mp3"},
     [](const fs::path& m, const fs::path&) {
       std::ifstream in(m / "A_B.m3u8");
       const std::string lines(std::istreambuf_iterator<char>(in), {});
       const bool ofAB = lines.find("A/B/1.mp3") != std::string::npos || lines.find("A\\B\\1.mp3") != std::string::npos;
       fs::remove_all(m / (ofAB ? "A/B" : "A_B"));
     },
     {"A/B/", "A_B/"}},
    {"the earlier of two folders sharing a name changed",
     {"A/B/1.mp3", "A_B/2.mp3"},
     [](const fs::path& m, const fs::path&) { Touch(m / "A/B/3.mp3"); },
     {"A/B/"}},
    {"a folder named like the root added",
     kLibrary,
     [](const fs::path& m, const fs::path&) { Touch(m / "Music/1.mp3"); },
     {"Music/"}},
    {"a folder and the one above it removed",
     kLibrary,
     [](const fs::path& m, const fs::path&) { fs::remove_all(m / "Artist"); },
     {"Artist/Album/"}},
    {"the root's own track added", kLibrary, [](const fs::path& m, const fs::path&) { Touch(m / "second.mp3"); }, {""}},
};

// The options each change is tried under.
struct Form {
  const char* what;
  bool gather = false;
  bool into = false;
  std::vector<std::string> exclude;
  bool prune = false;
};
inline const Form kForms[] = {
    {"plain", false, false, {}, false},
    {"gathering subfolders", true, false, {}, false},
    {"into another folder", false, true, {}, false},
    {"gathering, into another folder, with an exclusion", true, true, {"Other/Album"}, false},
    {"pruning", false, false, {}, true},
};

// The options of a run under `form`, with the system's other defaults.
inline RunOptions OptionsFor(const Form& form) {
  RunOptions options;
  options.prune = form.prune;
  options.settings.includeSubfolders = form.gather;
  options.settings.exclude = form.exclude;
  return options;
}

// Names the form in a failure, not its bytes.
inline void PrintTo(const Form& form, std::ostream* out) { *out << form.what; }

// The form as a test's name: its letters and digits.
inline std::string FormName(const Form& form) {
  std::string name;
  for (const char c : std::string(form.what)) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) name.push_back(c);
  }
  return name;
}

}  // namespace rivulist::testing
