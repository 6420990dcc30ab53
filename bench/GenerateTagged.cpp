// Writes a library of real, tagged tracks for the benchmark of the tag lines:
// Artist/Album folders of ten tracks and a cover.jpg each, every track a copy
// of one of the small template files in TEMPLATES (made by
// bench/make-tag-templates.sh) with its own title, artist, album, number and
// disc written by TagLib. The same seed and templates always give the same
// tree.
//
//   generate_tagged TEMPLATES ROOT ALBUMS SEED [THREADS]
//   generate_tagged --retag FOLDER TEXT   every track of FOLDER gets " [TEXT]"
//                                          at the end of its title, in place
//
// The tags are written into a copy of the template in memory, and each
// track's file is then made with one write: tagging files on the disk would
// read and rewrite each of them once more.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/asffile.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/LibraryWords.h"
#include "tests/SeededRandom.h"

namespace {

using Random = rivulist::testing::SeededRandom;
using rivulist::bench::Words;

constexpr std::size_t kTracksPerAlbum = 10;

[[noreturn]] void Fail(const std::string& what, const char* why) {
  std::fprintf(stderr, "generate_tagged: %s: %s\n", what.c_str(), why);
  // Also called from the workers, where running the exit handlers while
  // other threads write would be a race.
  std::_Exit(1);
}

[[noreturn]] void FailErrno(const std::string& what) { Fail(what, std::strerror(errno)); }

void MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) FailErrno(path);
}

void WriteFile(const std::string& path, const char* bytes, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) FailErrno(path);
  const bool written = ::write(fd, bytes, size) == static_cast<ssize_t>(size);
  if (::close(fd) != 0 || !written) FailErrno(path);
}

std::string Number(std::size_t value, int width) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%0*zu", width, value);
  return buffer;
}

std::string_view Extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

struct Template {
  std::string extension;  // ".mp3", ".flac", ".m4a", ".mp4", ".wav" or ".wma"
  std::string bytes;
};

// What the generator decided for one track; the workers turn it into a file.
struct Track {
  std::string name;
  std::size_t sample = 0;  // index into the templates
  std::string title;
  std::string trackNumber;  // "3/10", or empty for none
  std::string disc;         // "1/2", or empty for none
  // MP3 only: 0 an ID3v2.4 tag, 1 an ID3v2.3 tag, 2 ID3v2.4 and ID3v1.
  int id3 = 0;
};

struct Album {
  std::string folder;
  std::string artist;
  std::string title;
  std::vector<Track> tracks;
};

std::vector<Template> ReadTemplates(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) FailErrno(folder);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view extension = Extension(entry->d_name);
    for (const std::string_view known : {".mp3", ".flac", ".m4a", ".mp4", ".wav", ".wma"}) {
      if (extension == known) names.emplace_back(entry->d_name);
    }
  }
  ::closedir(dir);
  // Sorted, so that the same seed picks the same template whatever order
  // the folder lists them in.
  std::sort(names.begin(), names.end());
  if (names.empty()) Fail(folder, "no template tracks (.mp3, .flac, .m4a, .mp4, .wav, .wma)");
  std::vector<Template> templates;
  for (const std::string& name : names) {
    std::ifstream in(folder + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in) FailErrno(folder + "/" + name);
    templates.push_back({std::string(Extension(name)), std::move(bytes).str()});
  }
  return templates;
}

// The templates of one format family: an album is ripped in one format
// (MP4 audio counts as M4A).
std::vector<std::size_t> Family(const std::vector<Template>& templates, std::string_view extension) {
  std::vector<std::size_t> members;
  for (std::size_t i = 0; i < templates.size(); ++i) {
    const std::string& own = templates[i].extension;
    if (own == extension || (extension == ".m4a" && own == ".mp4")) members.push_back(i);
  }
  return members;
}

std::vector<Album> Plan(const std::string& root, std::size_t albums, const std::vector<Template>& templates,
                        Random& random) {
  // Mostly MP3, then FLAC, M4A, WAV and WMA, as a library grown over years
  // is; one album in ten mixes them track by track.
  constexpr std::pair<std::string_view, std::size_t> kShares[] = {
      {".mp3", 40}, {".flac", 25}, {".m4a", 15}, {".wav", 5}, {".wma", 5}};
  std::vector<std::vector<std::size_t>> families;
  std::vector<std::size_t> weights;
  for (const auto& [extension, share] : kShares) {
    std::vector<std::size_t> members = Family(templates, extension);
    if (members.empty()) continue;
    families.push_back(std::move(members));
    weights.push_back(share);
  }
  std::vector<std::size_t> all(templates.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  std::size_t total = 0;
  for (const std::size_t weight : weights) total += weight;
  auto pickFamily = [&]() -> const std::vector<std::size_t>& {
    if (random.Below(10) == 0) return all;
    std::size_t draw = random.Below(total);
    std::size_t f = 0;
    while (draw >= weights[f]) draw -= weights[f++];
    return families[f];
  };

  std::vector<Album> plan;
  for (std::size_t artist = 0; plan.size() < albums; ++artist) {
    // The number keeps names unique whatever words are drawn.
    const std::string artistName = Words(random, 1 + random.Below(2)) + " " + Number(artist, 5);
    const std::string artistPath = root + "/" + artistName;
    const std::size_t count = 1 + random.Below(8);
    for (std::size_t album = 0; album < count && plan.size() < albums; ++album) {
      Album made;
      made.artist = artistName;
      made.title = Words(random, 1 + random.Below(3)) + " " + Number(album, 2);
      made.folder = artistPath + "/" + Number(1970 + random.Below(55), 4) + " " + made.title;
      const std::vector<std::size_t>& family = pickFamily();
      const std::size_t sample = family[random.Below(family.size())];
      const bool twoDiscs = random.Below(8) == 0;
      // Some albums carry no disc at all, some no numbers at all, and a
      // few tracks elsewhere lost theirs.
      const bool discless = !twoDiscs && random.Below(4) == 0;
      const bool numberless = random.Below(50) == 0;
      const int id3 = static_cast<int>(random.Below(3));
      for (std::size_t n = 1; n <= kTracksPerAlbum; ++n) {
        Track track;
        track.sample = &family == &all ? family[random.Below(family.size())] : sample;
        do {
          track.title = Words(random, 1 + random.Below(4));
        } while (std::any_of(made.tracks.begin(), made.tracks.end(),
                             [&](const Track& other) { return other.title == track.title; }));
        track.name = Number(n, 2) + " " + track.title + templates[track.sample].extension;
        const std::size_t perDisc = twoDiscs ? kTracksPerAlbum / 2 : kTracksPerAlbum;
        if (!numberless && random.Below(25) != 0) {
          track.trackNumber = std::to_string((n - 1) % perDisc + 1) + "/" + std::to_string(perDisc);
        }
        if (twoDiscs) {
          track.disc = std::to_string((n - 1) / perDisc + 1) + "/2";
        } else if (!discless) {
          track.disc = "1/1";
        }
        track.id3 = id3;
        made.tracks.push_back(std::move(track));
      }
      plan.push_back(std::move(made));
    }
  }
  return plan;
}

std::unique_ptr<TagLib::File> OpenStream(const std::string& extension, TagLib::IOStream& stream) {
  if (extension == ".mp3")
    return std::make_unique<TagLib::MPEG::File>(&stream, TagLib::ID3v2::FrameFactory::instance());
  if (extension == ".flac")
    return std::make_unique<TagLib::FLAC::File>(&stream, TagLib::ID3v2::FrameFactory::instance());
  if (extension == ".m4a" || extension == ".mp4") return std::make_unique<TagLib::MP4::File>(&stream);
  if (extension == ".wav") return std::make_unique<TagLib::RIFF::WAV::File>(&stream);
  return std::make_unique<TagLib::ASF::File>(&stream);
}

TagLib::String Utf8(const std::string& text) { return TagLib::String(text, TagLib::String::UTF8); }

void WriteTrack(const Album& album, const Track& track, const Template& sample) {
  const std::string path = album.folder + "/" + track.name;
  TagLib::ByteVectorStream stream(TagLib::ByteVector(sample.bytes.data(), static_cast<unsigned>(sample.bytes.size())));
  const std::unique_ptr<TagLib::File> file = OpenStream(sample.extension, stream);
  if (!file->isValid()) Fail(path, "TagLib cannot read its template");
  TagLib::PropertyMap tags;
  tags.replace("TITLE", Utf8(track.title));
  tags.replace("ARTIST", Utf8(album.artist));
  tags.replace("ALBUM", Utf8(album.title));
  if (!track.trackNumber.empty()) tags.replace("TRACKNUMBER", Utf8(track.trackNumber));
  if (!track.disc.empty()) tags.replace("DISCNUMBER", Utf8(track.disc));
  file->setProperties(tags);
  bool saved = false;
  if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file.get())) {
    using MPEG = TagLib::MPEG::File;
    saved = track.id3 == 2
                ? mpeg->save(MPEG::AllTags, TagLib::File::StripOthers, TagLib::ID3v2::v4, TagLib::File::Duplicate)
                : mpeg->save(MPEG::ID3v2, TagLib::File::StripOthers,
                             track.id3 == 1 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate);
  } else {
    saved = file->save();
  }
  if (!saved) Fail(path, "TagLib cannot write its tags");
  const TagLib::ByteVector* bytes = stream.data();
  WriteFile(path, bytes->data(), bytes->size());
}

void Generate(const std::string& templateFolder, const std::string& root, std::size_t albums, Random& random,
              unsigned threads) {
  const std::vector<Template> templates = ReadTemplates(templateFolder);
  const std::vector<Album> plan = Plan(root, albums, templates, random);
  MakeFolder(root);
  for (const Album& album : plan) MakeFolder(album.folder.substr(0, album.folder.rfind('/')));
  std::atomic<std::size_t> next = 0;
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (std::size_t a = next++; a < plan.size(); a = next++) {
        MakeFolder(plan[a].folder);
        for (const Track& track : plan[a].tracks) WriteTrack(plan[a], track, templates[track.sample]);
        WriteFile(plan[a].folder + "/cover.jpg", "", 0);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
}

// A retagged album, as a tag editor leaves it: each track's title changed and
// the file rewritten in place.
void Retag(const std::string& folder, const std::string& text) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) FailErrno(folder);
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.' && Extension(entry->d_name) != ".jpg") names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  std::size_t retagged = 0;
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    TagLib::FileRef file(path.c_str(), false);
    if (file.isNull() || file.tag() == nullptr) continue;
    // An earlier retag's text is replaced, so titles do not grow round by round.
    std::string title = file.tag()->title().to8Bit(true);
    if (const std::size_t mark = title.rfind(" ["); mark != std::string::npos) title.resize(mark);
    file.tag()->setTitle(Utf8(title + " [" + text + "]"));
    if (!file.save()) Fail(path, "TagLib cannot write its tags");
    ++retagged;
  }
  if (retagged == 0) Fail(folder, "no track TagLib can read");
}

std::size_t Count(const char* text) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0' || value == 0) {
    std::fprintf(stderr, "generate_tagged: not a positive count: %s\n", text);
    std::exit(2);
  }
  return static_cast<std::size_t>(value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--retag") {
    Retag(argv[2], argv[3]);
    return 0;
  }
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr,
                 "usage: generate_tagged TEMPLATES ROOT ALBUMS SEED [THREADS]\n"
                 "       generate_tagged --retag FOLDER TEXT\n");
    return 2;
  }
  Random random(std::strtoull(argv[4], nullptr, 10));
  // Four by default: the machine is shared, and the disk is the limit soon.
  const unsigned threads = argc == 6 ? static_cast<unsigned>(Count(argv[5])) : 4;
  Generate(argv[1], argv[2], Count(argv[3]), random, threads);
  return 0;
}
