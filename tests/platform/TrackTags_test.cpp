/*
 * Checks the tag reader against small real tracks: the lengths and tags it finds, the reasons it
 * gives for damaged files and failing reads, and whether threads can share it. Two tables, one of
 * readable tracks and one of faults, drive the tests, and the thread test runs through both. A
 * track is opened through its playlist folder and handed to the reader together with its name.
 * Where a read fails, the reader must return false, give the exact reason and leave the caller's
 * tags alone. Read failures come from a file held in memory that refuses reads past a chosen byte.
 */
#include "platform/TrackTags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"

namespace rivulist {
namespace {

// The folder of small real tracks tests/data/tracks/make-tracks.sh made.
const std::string kTracks = RIVULIST_TRACKS_DIR;

// What one attempt gave. `read` stays false when the folder or the file could not be opened, and
// `reason` then tells why.
struct Outcome {
  bool read = false;
  TrackTags tags;
  std::string reason;
};

// Opens the track the way the program does: through its folder, opened once.
Outcome ReadTrack(const TagReader& reader, const std::string& name) {
  Outcome outcome;
  // Made anew for each call, so threads that call this at once share the reader but no file
  // system, folder or file.
  const auto fileSystem = MakeNativeFileSystem();
  const auto folder = fileSystem->OpenPlaylistFolder(kTracks, outcome.reason);
  if (folder == nullptr) return outcome;
  NameKind kind = NameKind::Absent;
  const auto file = folder->OpenToRead(name, kind, outcome.reason);
  if (file == nullptr) {
    // Keeps a failed open apart from a failed read, whose reason is passed on as the reader gave
    // it.
    outcome.reason = "not opened: " + outcome.reason;
    return outcome;
  }
  // The reader needs the name as well as the bytes: a .txt name is refused as an unknown kind, and
  // .MP3 is read like .mp3.
  outcome.read = reader.Read(*file, name, outcome.tags, outcome.reason);
  return outcome;
}

struct TrackCase {
  const char* name;
  std::int64_t milliseconds;
  // Lossy lengths are counted in frames, which another TagLib may count a
  // little differently; PCM, FLAC and DSD lengths are exact.
  std::int64_t tolerance;
  // Holds over the whole tolerance: 1368 ms give or take 30 still rounds to 1, and 1728 to 2. A
  // new row should keep as clear of a half second.
  std::int64_t seconds;
  const char* artist;
  const char* title;
  std::uint32_t disc;
  std::uint32_t track;
};

// The tones are 1.6 s and 1.2 s long. An MP3's length counts LAME's padding
// and an AAC one's the encoder's priming (1024 samples), which TagLib 1.13
// does not take off. -1 ms: the format does not tell its length.
const TrackCase kTracksRead[] = {
    {"mp3-id3v23-utf16.mp3", 1800, 30, 2, "Björk", "Jóga, 東京", 1, 3},
    {"mp3-id3v24-utf8.mp3", 1800, 30, 2, "Sigur Rós", "Line one\r\nLine two", 2, 7},
    {"mp3-text-numbers.mp3", 1800, 30, 2, "Múm", "Tab\there", 0, 0},
    {"mp3-no-tags.mp3", 1800, 30, 2, "", "", 0, 0},
    {"mp3-id3v1-latin1.mp3", 1368, 30, 1, "Motörhead", "Café", 0, 5},
    {"mp3-no-artist.mp3", 1368, 30, 1, "", "Untitled artist", 0, 1},
    {"Upper-Case.MP3", 1800, 30, 2, "Sigur Rós", "Line one\r\nLine two", 2, 7},
    {"flac-tags.flac", 1600, 0, 2, "Ólafur Arnalds", "Ein, zwei\tdrei", 1, 3},
    {"flac-no-title.flac", 1600, 0, 2, "Nobody Named", "", 0, 0},
    {"m4a-tags.m4a", 1728, 30, 2, "Ryuichi Sakamoto 坂本龍一", "Merry Christmas, Mr. Lawrence", 1, 3},
    {"mp4-no-artist.mp4", 1728, 30, 2, "", "Only a title", 0, 9},
    {"3gp-tags.3gp", 1328, 30, 1, "Phone Band", "Ringtone\r\n2", 0, 2},
    {"wma-tags.wma", 1600, 30, 2, "Amadou & Mariam", "Je pense à toi", 1, 3},
    {"wav-info.wav", 1600, 0, 2, "Ana Moura", "Fado, à noite", 0, 3},
    {"wav-id3-and-info.wav", 1200, 0, 1, "Info Artist", "ID3 Title", 2, 4},
    {"wav-no-tags.wav", 1200, 0, 1, "", "", 0, 0},
    {"dsf-tags.dsf", 23, 0, 0, "Hörspiel Ensemble", "Stille, leise", 2, 3},
    {"dsf-no-tags.dsf", 23, 0, 0, "", "", 0, 0},
    {"dff-plain.dff", 23, 0, 0, "", "", 0, 0},
    // A tag whose size claims more than the file holds is passed over.
    {"mp3-id3-size-past-end.mp3", 1800, 30, 2, "", "", 0, 0},
    {"oma-unsupported.oma", -1, 0, -1, "", "", 0, 0},
    {"aa3-unsupported.aa3", -1, 0, -1, "", "", 0, 0},
};

// Rounds halves up: 1368 gives 1, 1600 gives 2 and 23 gives 0. A negative length is caught first,
// as -1 + 500 would divide to 0 and pass for a very short track.
std::int64_t RoundedSeconds(std::int64_t milliseconds) { return milliseconds < 0 ? -1 : (milliseconds + 500) / 1000; }

TEST(TrackTags, ReadsLengthAndTagsOfEveryFormat) {
  const auto reader = MakeTagReader();
  for (const TrackCase& c : kTracksRead) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = ReadTrack(*reader, c.name);
    // The .oma and .aa3 rows must succeed too, with no length and no tags. A failure here ends the
    // test, so the rows after it are not tried.
    ASSERT_TRUE(outcome.read) << outcome.reason;
    const TrackTags& tags = outcome.tags;
    EXPECT_NEAR(tags.milliseconds, c.milliseconds, c.tolerance);
    EXPECT_EQ(RoundedSeconds(tags.milliseconds), c.seconds) << tags.milliseconds << " ms";
    EXPECT_EQ(tags.artist, c.artist);
    EXPECT_EQ(tags.title, c.title);
    EXPECT_EQ(tags.disc, c.disc);
    EXPECT_EQ(tags.track, c.track);
  }
}

struct FaultCase {
  const char* name;
  const char* reason;
};

// Reasons are compared whole, so a change of wording in the reader has to be made here too. The
// last row is refused for its kind, not for damage.
const FaultCase kFaults[] = {
    {"fault-empty.mp3", "empty file"},
    {"fault-text.mp3", "not a valid MP3 file"},
    {"fault-truncated-in-tag.mp3", "not a valid MP3 file"},
    {"fault-truncated.flac", "not a valid FLAC file"},
    {"fault-truncated.m4a", "not a valid MP4 file"},
    {"fault-dsf-metadata-past-end.dsf", "not a valid DSF file"},
    {"fault-dff-data-past-end.dff", "not a valid DSDIFF file"},
    {"mp3-no-tags.txt", "not a kind of track the tag reader knows"},
};

// What a caller had in `tags` before a read that fails.
TrackTags Untouched() {
  TrackTags tags;
  // None of these is what an untagged track gives (0, -1 or empty text), so a reader that resets
  // the tags before failing is caught as well.
  tags.milliseconds = 7;
  tags.artist = "before";
  tags.title = "before";
  tags.disc = 7;
  tags.track = 7;
  return tags;
}

// Repeats the values set in Untouched(); the two must change together.
void ExpectUntouched(const TrackTags& tags) {
  EXPECT_EQ(tags.milliseconds, 7);
  EXPECT_EQ(tags.artist, "before");
  EXPECT_EQ(tags.title, "before");
  EXPECT_EQ(tags.disc, 7u);
  EXPECT_EQ(tags.track, 7u);
}

TEST(TrackTags, DamagedFilesGiveAReasonAndLeaveTheTagsAsTheyWere) {
  const auto reader = MakeTagReader();
  const auto fileSystem = MakeNativeFileSystem();
  std::string reason;
  const auto folder = fileSystem->OpenPlaylistFolder(kTracks, reason);
  ASSERT_NE(folder, nullptr) << reason;
  for (const FaultCase& c : kFaults) {
    SCOPED_TRACE(c.name);
    NameKind kind = NameKind::Absent;
    const auto file = folder->OpenToRead(c.name, kind, reason);
    // Even the empty file must open: the fault is for the reader to find.
    ASSERT_NE(file, nullptr) << reason;
    TrackTags tags = Untouched();
    // Without this an old reason could pass for a new one, as two neighbouring rows expect the
    // same text.
    reason.clear();
    EXPECT_FALSE(reader->Read(*file, c.name, tags, reason));
    EXPECT_EQ(reason, c.reason);
    ExpectUntouched(tags);
  }
}

// A file whose reads fail from `failFrom` on, as a share that drops or a
// disk with a bad sector does; a real file cannot be made to.
class FailingFile : public FileToRead {
 public:
  FailingFile(std::string bytes, std::uint64_t failFrom) : bytes_(std::move(bytes)), failFrom_(failFrom) {}
  FileOwnership Ownership() const override { return {}; }
  FileMarks Marks() const override { return {}; }
  FileStamp Stamp() const override { return {0, 0, bytes_.size(), 0}; }
  // Returns the count of bytes copied, 0 at the end of the file or -1 for a failure.
  std::int64_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    // Tested before the end of the file, so a read there fails instead of returning 0. One byte
    // too far fails the whole read: with failFrom 20, 10 bytes at offset 10 succeed and 11 do not.
    if (offset + size > failFrom_) return -1;
    if (offset >= bytes_.size()) return 0;
    const std::size_t count = std::min<std::size_t>(size, bytes_.size() - offset);
    std::memcpy(buffer, bytes_.data() + offset, count);
    return static_cast<std::int64_t>(count);
  }

 private:
  std::string bytes_;
  std::uint64_t failFrom_;
};

std::string Bytes(const std::string& name) {
  // Joined without a separator, so kTracks has to end in one. A missing file gives an empty
  // string, which the caller checks for.
  std::ifstream in(kTracks + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TrackTags, AFailedReadIsNotTakenForTheFilesEnd) {
  const auto reader = MakeTagReader();
  struct FailureCase {
    const char* name;
    // Where reads start to fail: at once, in the first header, or (counted
    // back from the end when negative) in a tag kept at the end.
    std::int64_t failFrom;
  };
  const FailureCase cases[] = {
      {"mp3-id3v23-utf16.mp3", 0}, {"mp3-id3v23-utf16.mp3", 20}, {"mp3-id3v1-latin1.mp3", -60}, {"flac-tags.flac", 0},
      {"flac-tags.flac", 20},      {"m4a-tags.m4a", 0},          {"m4a-tags.m4a", 20},          {"wma-tags.wma", 0},
      {"wma-tags.wma", 20},        {"wav-id3-and-info.wav", 0},  {"wav-id3-and-info.wav", 20},  {"dsf-tags.dsf", 0},
      {"dsf-tags.dsf", 20},        {"dsf-tags.dsf", -200},       {"dff-plain.dff", 0},          {"dff-plain.dff", 20},
  };
  for (const FailureCase& c : cases) {
    const std::string bytes = Bytes(c.name);
    ASSERT_FALSE(bytes.empty()) << c.name;
    // A negative start counts back from the end: -60 in a file of 1000 bytes gives 940. An ID3v1
    // tag fills the last 128 bytes, so -60 falls inside it.
    const std::uint64_t failFrom = static_cast<std::uint64_t>(c.failFrom < 0 ? bytes.size() + c.failFrom : c.failFrom);
    SCOPED_TRACE(std::string(c.name) + " failing from byte " + std::to_string(failFrom));
    FailingFile file(bytes, failFrom);
    TrackTags tags = Untouched();
    std::string reason;
    EXPECT_FALSE(reader->Read(file, c.name, tags, reason));
    // A "not a valid ..." reason here would blame the track for a fault of the disk.
    EXPECT_EQ(reason, "cannot read the file");
    ExpectUntouched(tags);
  }
}

TEST(TrackTags, ThreadsReadingAtOnceGetWhatOneThreadGets) {
  const auto reader = MakeTagReader();
  std::vector<std::string> names;
  for (const TrackCase& c : kTracksRead) names.emplace_back(c.name);
  for (const FaultCase& c : kFaults) names.emplace_back(c.name);
  std::vector<Outcome> alone;
  // Taken before any thread starts, as the answers to compare with. The faults are included, so
  // failing reads overlap with good ones.
  for (const std::string& name : names) alone.push_back(ReadTrack(*reader, name));

  constexpr int kThreads = 8;
  constexpr int kRounds = 5;
  // Sized before the threads start and not resized after; each thread appends to its own inner
  // vector, so no lock is needed.
  std::vector<std::vector<Outcome>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is copied because the loop goes on changing it; the rest is borrowed and must outlive
    // the join below.
    threads.emplace_back([&, t] {
      // Each thread starts at another file, so different formats overlap.
      for (std::size_t i = 0; i < names.size() * kRounds; ++i) {
        // The 30 names are read five times over, 150 reads a thread. Thread 7 starts at index 21
        // and wraps to 0 on its tenth read.
        seen[t].push_back(ReadTrack(*reader, names[(i + static_cast<std::size_t>(t) * 3) % names.size()]));
      }
    });
  }
  // Results are compared only after every thread has ended, so nothing is still being written to
  // `seen`.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (std::size_t i = 0; i < seen[t].size(); ++i) {
      const Outcome& got = seen[t][i];
      // Must stay the same sum as in the threads, or results are compared with another file's.
      const std::size_t index = (i + static_cast<std::size_t>(t) * 3) % names.size();
      const Outcome& want = alone[index];
      SCOPED_TRACE(names[index]);
      EXPECT_EQ(got.read, want.read);
      EXPECT_EQ(got.reason, want.reason);
      EXPECT_EQ(got.tags.milliseconds, want.tags.milliseconds);
      EXPECT_EQ(got.tags.artist, want.tags.artist);
      EXPECT_EQ(got.tags.title, want.tags.title);
      EXPECT_EQ(got.tags.disc, want.tags.disc);
      EXPECT_EQ(got.tags.track, want.tags.track);
    }
  }
}

}  // namespace
}  // namespace rivulist
