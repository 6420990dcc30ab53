// Writes a synthetic music library for the benchmark. The same seed always
// gives the same tree, so figures from different runs describe the same work.
//
//   generate_library ROOT FOLDERS SEED     Artist/Album folders, 12 tracks and
//                                          a cover.jpg each
//   generate_library --flat ROOT TRACKS SEED   one folder ROOT/Big holding
//                                          TRACKS tracks

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "bench/LibraryWords.h"
#include "tests/SeededRandom.h"

namespace {

using Random = rivulist::testing::SeededRandom;
using rivulist::bench::Words;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "generate_library: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

void MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) Fail(path);
}

void MakeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail(path);
  ::close(fd);
}

std::string Number(std::size_t value, int width) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%0*zu", width, value);
  return buffer;
}

void Library(const std::string& root, std::size_t folders, Random& random) {
  MakeFolder(root);
  std::size_t made = 0;
  for (std::size_t artist = 0; made < folders; ++artist) {
    // The number keeps names unique whatever words are drawn.
    const std::string artistPath = root + "/" + Words(random, 1 + random.Below(2)) + " " + Number(artist, 5);
    MakeFolder(artistPath);
    const std::size_t albums = 1 + random.Below(8);
    for (std::size_t album = 0; album < albums && made < folders; ++album, ++made) {
      const std::string albumPath = artistPath + "/" + Number(1970 + random.Below(55), 4) + " " +
                                    Words(random, 1 + random.Below(3)) + " " + Number(album, 2);
      MakeFolder(albumPath);
      for (std::size_t track = 1; track <= 12; ++track) {
        // Some albums number 1, 2 ... 10 and some 01 ... 12, as real rips do.
        const std::string number = random.Below(4) == 0 ? std::to_string(track) : Number(track, 2);
        const char* extension = random.Below(5) == 0 ? ".flac" : ".mp3";
        MakeFile(albumPath + "/" + number + " " + Words(random, 1 + random.Below(4)) + extension);
      }
      MakeFile(albumPath + "/cover.jpg");
    }
  }
}

void Flat(const std::string& root, std::size_t tracks, Random& random) {
  MakeFolder(root);
  const std::string folder = root + "/Big";
  MakeFolder(folder);
  for (std::size_t i = 0; i < tracks; ++i) {
    // Random numbers of random widths, so the sort has real work; the index
    // keeps every name unique.
    const std::string number = std::to_string(random.Below(100000));
    MakeFile(folder + "/" + number + " " + Words(random, 1 + random.Below(3)) + " " + Number(i, 6) + ".mp3");
  }
}

std::size_t Count(const char* text) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0' || value == 0) {
    std::fprintf(stderr, "generate_library: not a positive count: %s\n", text);
    std::exit(2);
  }
  return static_cast<std::size_t>(value);
}

}  // namespace

int main(int argc, char** argv) {
  const bool flat = argc == 5 && std::string_view(argv[1]) == "--flat";
  if (argc != 4 && !flat) {
    std::fprintf(stderr, "usage: generate_library [--flat] ROOT COUNT SEED\n");
    return 2;
  }
  char** args = argv + (flat ? 2 : 1);
  Random random(std::strtoull(args[2], nullptr, 10));
  if (flat) {
    Flat(args[0], Count(args[1]), random);
  } else {
    Library(args[0], Count(args[1]), random);
  }
  return 0;
}
