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
  // Makes `relative` a symbolic link whose text is `target` (".." or an
  // absolute path), or returns false when this system cannot. Under Wine
  // the link is a Unix one, made by ln: Wine's CreateSymbolicLinkW reports
  // success and makes nothing.
  bool Link(const std::string& relative, const std::string& target);
  // Makes the empty file `relative` and its folders where a folder's name
  // is one Windows keeps for a device ("CON\\a.mp3"), which a plain path
  // cannot create: through the extended path on Windows, from the Unix side
  // under Wine, which refuses either. False when it cannot.
  bool UnderDeviceNamedFolder(const std::string& relative);
  // The folder as a UNC path (\\localhost\...), or empty when this system
  // gives none. Under Wine, which takes \\SERVER\SHARE for the folder
  // dosdevices\unc\SERVER\SHARE of its prefix, a link there; on Windows,
  // the drive's administrative share, which only an administrator reaches.
  std::string Shared();
  // The names of the entries in `relative` ("" for the folder itself) that
  // start with ".rivulist-": staging folders or temporary files left behind.
  std::vector<std::string> Leftovers(const std::string& relative = "") const;
  // The names of the playlists in `relative` ("" for the folder itself), sorted.
  std::vector<std::string> Playlists(const std::string& relative = "") const;

 private:
  std::filesystem::path path_;
  // Holds what the Windows side cannot remove: a link it would follow, a
  // name it takes for a device. Removed from the Unix side under Wine.
  bool linked_ = false;
  // The link that makes it a share under Wine, removed from the Unix side.
  std::filesystem::path shareLink_;
  std::string shareUnixLink_;
};

}  // namespace rivulist::testing
