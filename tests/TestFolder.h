#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace rivulist::testing {

// A real folder under the temporary folder (RIVULIST_TEST_TEMP when set, as
// the Wine suite sets it), made and removed through the standard library
// alone, so a test that uses it runs on Linux and under Wine alike. Paths
// in and out are UTF-8; a relative path may use `/` on both systems.
class TestFolder {
 public:
  TestFolder() {
    const char* base = std::getenv("RIVULIST_TEST_TEMP");
    const std::filesystem::path parent =
        base != nullptr && *base != '\0' ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::filesystem::path candidate = parent / ("rivulist-shared-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate)) path_ = candidate;
    }
    if (path_.empty()) throw std::runtime_error("no temporary folder");
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  ~TestFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }

  // The folder with its trailing separator, as the builder takes a root.
  std::string root() const { return Utf8(path_) + static_cast<char>(std::filesystem::path::preferred_separator); }
  std::filesystem::path Native(const std::string& relative) const {
    return relative.empty() ? path_ : path_ / std::filesystem::path(std::u8string(relative.begin(), relative.end()));
  }

  // Creates a file (and its parent folders) holding `bytes`.
  void File(const std::string& relative, const std::string& bytes = "") const {
    const std::filesystem::path file = Native(relative);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + relative);
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(Native(relative), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + relative);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool Exists(const std::string& relative) const {
    std::error_code error;
    return std::filesystem::symlink_status(Native(relative), error).type() != std::filesystem::file_type::not_found &&
           !error;
  }
  // The names in `relative` ("" for the folder itself) that start with
  // ".rivulist-": the run's own folders, left behind.
  std::vector<std::string> Leftovers(const std::string& relative = "") const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Native(relative))) {
      const std::string name = Utf8(entry.path().filename());
      if (name.starts_with(".rivulist-")) names.push_back(name);
    }
    return names;
  }

 private:
  static std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  }

  std::filesystem::path path_;
};

}  // namespace rivulist::testing
