#include "tests/win32/ScratchFolder.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace rivulist::testing {

fs::path NativePath(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string Utf8Path(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

namespace {

fs::path TemporaryBase() {
  if (const wchar_t* base = ::_wgetenv(L"RIVULIST_TEST_TEMP"); base != nullptr && *base != L'\0') return base;
  return fs::temp_directory_path();
}

}  // namespace

ScratchFolder::ScratchFolder() {
  static unsigned serial = 0;
  const fs::path base = TemporaryBase();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    fs::path candidate =
        base / ("rivulist-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(serial++));
    if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = std::move(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch folder in " + Utf8Path(base));
}

ScratchFolder::~ScratchFolder() {
  // Read-only entries refuse removal on Windows; plain them first.
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(path_, error); it != fs::recursive_directory_iterator();
       it.increment(error)) {
    ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  fs::remove_all(path_, error);
}

void ScratchFolder::File(const std::string& relative, const std::string& bytes) const {
  const fs::path file = Native(relative);
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + relative);
}

void ScratchFolder::Folder(const std::string& relative) const { fs::create_directories(Native(relative)); }

void ScratchFolder::Attributes(const std::string& relative, DWORD attributes) const {
  if (!::SetFileAttributesW(Native(relative).c_str(), attributes)) {
    throw std::runtime_error("cannot set the attributes of " + relative);
  }
}

std::string ScratchFolder::Read(const std::string& relative) const {
  std::ifstream in(Native(relative), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + relative);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool ScratchFolder::Exists(const std::string& relative) const {
  return ::GetFileAttributesW(Native(relative).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> ScratchFolder::Playlists() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) {
    if (entry.path().extension() == ".m3u8") names.push_back(Utf8Path(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace rivulist::testing
