#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace rivulist::testing {

// The UTF-16 path of UTF-8 text, converted by the standard library rather
// than by the program's own conversion, so a test checks one against the
// other.
std::filesystem::path NativePath(const std::string& utf8);
std::string Utf8Path(const std::filesystem::path& path);

// A real folder under the test run's temporary folder (RIVULIST_TEST_TEMP
// when set, the system's otherwise), removed with all it holds when the
// fixture goes, whatever attributes the test gave its entries.
class ScratchFolder {
 public:
  ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();

  // The folder as the program is given it: UTF-8, no trailing separator.
  std::string str() const { return Utf8Path(path_); }
  // With its trailing backslash, as the builder takes a root.
  std::string root() const { return str() + "\\"; }
  std::filesystem::path Native(const std::string& relative) const { return path_ / NativePath(relative); }

  // Creates a file (and its parent folders) holding `bytes`.
  void File(const std::string& relative, const std::string& bytes = "") const;
  void Folder(const std::string& relative) const;
  void Attributes(const std::string& relative, DWORD attributes) const;
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  // The names of the playlists in the folder, sorted.
  std::vector<std::string> Playlists() const;

 private:
  std::filesystem::path path_;
};

}  // namespace rivulist::testing
