#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace rivulist::testing {

// A real folder under the system's temporary directory, removed with all it
// holds (permissions restored first) when the fixture goes.
class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  const std::filesystem::path& path() const { return path_; }
  // The folder's path as the program is given it: no trailing separator.
  std::string str() const { return path_.string(); }
  // The folder's path with its trailing '/', as the builder takes a root.
  std::string root() const { return path_.string() + "/"; }

  // Creates a file (and its parent folders) holding `bytes`.
  void File(const std::string& relative, const std::string& bytes = "") const;
  void Folder(const std::string& relative) const;
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  // The names of the playlists in the folder, sorted.
  std::vector<std::string> Playlists() const;

 private:
  std::filesystem::path path_;
};

}  // namespace rivulist::testing
