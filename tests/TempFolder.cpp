/*
 * Makes a uniquely named folder on the real disk and resolves each relative path the tests pass
 * against it. The constructor settles that path, the helpers create and inspect entries below it,
 * and the destructor clears the tree. Failed creation, writing or opening for reading throws,
 * while cleanup works through error codes.
 */
#include "tests/TempFolder.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace rivulist::testing {

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "rivulist-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // mkdtemp has overwritten the X's in place, so the pattern now holds the real name.
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code error;
  // Tests make folders unreadable or read-only; give them back first so the
  // removal reaches everything.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    // The chmod comes before the increment that descends into this folder. Links are left out
    // because chmod would follow them and change their target.
    if (it->is_directory(error) && !it->is_symlink(error)) ::chmod(it->path().c_str(), 0700);
  }
  ::chmod(path_.c_str(), 0700);
  // A folder that was itself unreadable gave the first walk nothing, so each pass walks again
  // before removing.
  for (int pass = 0; pass < 3; ++pass) {
    for (auto it = fs::recursive_directory_iterator(path_, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
      if (it->is_directory(error) && !it->is_symlink(error)) ::chmod(it->path().c_str(), 0700);
    }
    if (fs::remove_all(path_, error) != static_cast<std::uintmax_t>(-1) && !fs::exists(path_)) break;
  }
}

void TempFolder::File(const std::string& relative, const std::string& bytes) const {
  const fs::path file = path_ / relative;
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void TempFolder::Folder(const std::string& relative) const { fs::create_directories(path_ / relative); }

std::string TempFolder::Read(const std::string& relative) const {
  std::ifstream in(path_ / relative, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + (path_ / relative).string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool TempFolder::Exists(const std::string& relative) const {
  std::error_code error;
  // symlink_status does not follow links, so a dangling link counts as existing.
  return fs::symlink_status(path_ / relative, error).type() != fs::file_type::not_found && !error;
}

std::vector<std::string> TempFolder::Playlists() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) {
    if (entry.path().extension() == ".m3u8") names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no set order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace rivulist::testing
