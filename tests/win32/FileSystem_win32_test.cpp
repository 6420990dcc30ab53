/*
 * Checks the Windows file system layer on real scratch folders: listing, folder identity, path
 * resolution and above all the writing of playlists. A write goes in two steps. Stage compares the
 * new bytes with what stands at the name and, if they differ and the name may be taken, puts them
 * in a temporary file in a hidden staging folder; PutInPlace then renames that file onto the
 * playlist. The staging folder lives as long as its Replacement, so the blocks in these tests
 * decide when leftovers must be gone. Dry runs must reach the same outcomes without touching the
 * disk.
 */
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/WideText.h"
#include "playlist/DryRunFolder.h"
#include "playlist/Replacement.h"
#include "platform/WindowsDeviceNames.h"
#include "tests/win32/ScratchFolder.h"

namespace rivulist {
namespace {

using testing::ScratchFolder;

const char kCjkFolder[] = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // 日本語
// The first character lies beyond U+FFFF and takes two UTF-16 units, D83C DFB5, so a conversion
// that treats each unit as a character would spoil this name.
const char kAstralFile[] = "\xF0\x9F\x8E\xB5 Song.flac";           // U+1F3B5 Song.flac

TEST(Win32FileSystem, ListsEveryEntryWithTheAttributesFromTheListing) {
  ScratchFolder tree;
  for (const char* folder : {"Plain", "Hidden", "System", "ReadOnly", "Both"}) tree.Folder(folder);
  tree.Folder(kCjkFolder);
  tree.File("hidden.mp3");
  tree.File(kAstralFile);
  tree.File("README");
  // An entry counts as hidden if it has the hidden or the system attribute, or both. Read-only
  // alone does not hide it.
  tree.Attributes("Hidden", FILE_ATTRIBUTE_HIDDEN);
  tree.Attributes("System", FILE_ATTRIBUTE_SYSTEM);
  tree.Attributes("ReadOnly", FILE_ATTRIBUTE_READONLY);
  tree.Attributes("Both", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  tree.Attributes("hidden.mp3", FILE_ATTRIBUTE_HIDDEN);

  const auto fileSystem = MakeNativeFileSystem();
  FolderListing listing;
  ASSERT_TRUE(fileSystem->ListFolder(tree.root(), listing));
  std::map<std::string, std::tuple<EntryType, bool>> seen;
  // The map sorts the entries, so the order in which the system lists them does not matter.
  for (const FolderEntry& entry : listing.entries) seen[std::string(entry.name)] = {entry.type, entry.hidden};
  const std::map<std::string, std::tuple<EntryType, bool>> expected = {
      {"Plain", {EntryType::Directory, false}}, {"Hidden", {EntryType::Directory, true}},
      {"System", {EntryType::Directory, true}}, {"ReadOnly", {EntryType::Directory, false}},
      {"Both", {EntryType::Directory, true}},   {kCjkFolder, {EntryType::Directory, false}},
      {"hidden.mp3", {EntryType::File, true}},  {kAstralFile, {EntryType::File, false}},
      {"README", {EntryType::File, false}},
  };
  EXPECT_EQ(seen, expected);
  // The map would swallow an entry listed twice; the count does not.
  EXPECT_EQ(listing.entries.size(), expected.size()) << "each entry once, without . and ..";
}

TEST(Win32FileSystem, AFolderThatCannotBeListedGivesNoListing) {
  ScratchFolder tree;
  tree.File("file.mp3");
  const auto fileSystem = MakeNativeFileSystem();
  FolderListing listing;
  EXPECT_FALSE(fileSystem->ListFolder(tree.root() + "missing\\", listing));
  // The file exists, but the trailing separator asks for it as a folder, which must fail just like
  // a missing one.
  EXPECT_FALSE(fileSystem->ListFolder(tree.root() + "file.mp3\\", listing));
}

TEST(Win32FileSystem, IsDirectory) {
  ScratchFolder tree;
  tree.Folder(std::string(kCjkFolder) + "\\Album");
  tree.File("a.mp3");
  tree.Folder("Hidden");
  tree.Attributes("Hidden", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  // Either slash is accepted, a trailing separator makes no difference to a folder and does not
  // turn a file into one, and hidden or system folders are still folders. The empty path is not
  // taken for the current folder.
  const std::pair<std::string, bool> cases[] = {
      {tree.str(), true},
      {tree.root(), true},
      {tree.root() + kCjkFolder + "\\Album", true},
      {tree.root() + kCjkFolder + "/Album", true},
      {tree.root() + "Hidden", true},
      {tree.root() + "a.mp3", false},
      {tree.root() + "a.mp3\\", false},
      {tree.root() + "missing", false},
      {"", false},
  };
  const auto fileSystem = MakeNativeFileSystem();
  for (const auto& [path, expected] : cases) EXPECT_EQ(fileSystem->IsDirectory(path), expected) << path;
}

FILETIME LastWriteTime(const ScratchFolder& tree, const std::string& relative) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  EXPECT_TRUE(::GetFileAttributesExW(tree.Native(relative).c_str(), GetFileExInfoStandard, &data));
  return data.ftLastWriteTime;
}

// Gives a file an old time, so that a rewrite shows even if it happens within one tick of the
// clock: a new file would carry the present time.
void SetOldWriteTime(const ScratchFolder& tree, const std::string& relative) {
  // The right to write attributes is enough to set a time, and the file's bytes stay untouched.
  const HANDLE file = ::CreateFileW(tree.Native(relative).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The low half comes first, then the high half.
  const FILETIME old = {0x12345600, 0x01D00000};  // a day in 2014
  // The two nulls leave the creation and access times as they are.
  EXPECT_TRUE(::SetFileTime(file, nullptr, nullptr, &old));
  ::CloseHandle(file);
}

// Writes one playlist the way the builder does: staged, then put in place.
WriteOutcome Write(PlaylistFolder& folder, const std::string& name, const std::string& bytes) {
  // Each call is a run of its own: the Replacement and its staging folder are gone when this
  // returns, so callers can check for leftovers at once.
  Replacement replacement(&folder, MakeNativeFileSystem()->ProcessNumber());
  StagedPlaylist staged = replacement.Stage(name, bytes, NameSeen::Unknown);
  // Called whatever Stage decided. For a playlist that is unchanged or refused there is nothing to
  // put in place, and the outcome stays as it was.
  staged.PutInPlace();
  return staged.outcome();
}

// The system's words for an error, as the user is shown them.
std::string SystemWords(DWORD error) {
  // The system's text ends in a full stop and a line break, which are cut off one character at a
  // time from the end. If the system has no text for the error, the length is 0 and the result is
  // empty.
  wchar_t buffer[512];
  DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, buffer,
                                  512, nullptr);
  while (length > 0 && std::wstring_view(L"\r\n .").find(buffer[length - 1]) != std::wstring_view::npos) --length;
  return Utf8FromWide(std::wstring_view(buffer, length));
}

// The steps build on each other: each outcome depends on the bytes the step before left in the
// file, so they cannot be reordered.
TEST(Win32FileSystem, StagedWritesCreateReplaceAndSpareIdenticalFiles) {
  ScratchFolder tree;
  const auto fileSystem = MakeNativeFileSystem();
  std::string reason;
  const auto folder = fileSystem->OpenPlaylistFolder(tree.root(), reason);
  ASSERT_TRUE(folder) << reason;
  const std::string name = std::string(kCjkFolder) + ".m3u8";
  DryRunFolder dryRun(fileSystem->OpenPlaylistFolder(tree.root(), reason));

  // A dry run tells what a real one would do. The real write below gives Created too, which it
  // could not if this one had left a file.
  EXPECT_EQ(Write(dryRun, name, "first version\r\n"), WriteOutcome::Created);
  EXPECT_FALSE(tree.Exists(name)) << "a dry run creates nothing";
  EXPECT_TRUE(tree.Leftovers().empty()) << "nor any staging folder";

  EXPECT_EQ(Write(*folder, name, "first version\r\n"), WriteOutcome::Created);
  EXPECT_EQ(tree.Read(name), "first version\r\n");
  // The rename carries the temporary file's attributes over to the
  // playlist; one it could not replace next time would be a fault.
  EXPECT_EQ(::GetFileAttributesW(tree.Native(name).c_str()) &
                (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY),
            0u);

  // Set after the first write and before the equal one, so that the comparison below shows whether
  // the file was written again.
  SetOldWriteTime(tree, name);
  const FILETIME before = LastWriteTime(tree, name);
  EXPECT_EQ(Write(*folder, name, "first version\r\n"), WriteOutcome::Unchanged);
  const FILETIME after = LastWriteTime(tree, name);
  EXPECT_EQ(CompareFileTime(&before, &after), 0) << "an equal playlist keeps its time stamp";

  DryRunFolder later(fileSystem->OpenPlaylistFolder(tree.root(), reason));
  EXPECT_EQ(Write(later, name, "other\r\n"), WriteOutcome::Replaced);
  EXPECT_EQ(tree.Read(name), "first version\r\n") << "a dry run changes nothing";
  // Same length, other bytes: a comparison of sizes alone would miss it.
  EXPECT_EQ(Write(*folder, name, "first VERSION\r\n"), WriteOutcome::Replaced);
  EXPECT_EQ(tree.Read(name), "first VERSION\r\n");
  EXPECT_EQ(Write(*folder, name, "short\r\n"), WriteOutcome::Replaced);
  EXPECT_EQ(tree.Read(name), "short\r\n") << "nothing of the longer old file stays";
  EXPECT_EQ(Write(*folder, name, "a longer version\r\n"), WriteOutcome::Replaced);
  EXPECT_EQ(tree.Read(name), "a longer version\r\n");
  // An empty playlist is written like any other: the file stays, with no bytes in it, and is not
  // removed.
  EXPECT_EQ(Write(*folder, name, ""), WriteOutcome::Replaced);
  EXPECT_EQ(tree.Read(name), "");
  // One name after all these writes: replacing leaves no second copy beside the playlist.
  EXPECT_EQ(tree.Playlists(), std::vector<std::string>{name});
  EXPECT_TRUE(tree.Leftovers().empty());
}

TEST(Win32FileSystem, RefusesWhatItMayNotReplaceWithoutWritingIt) {
  struct Case {
    const char* what;
    const char* name;
    DWORD attributes;  // of an existing playlist "kept"; 0: something else stands there
  };
  // Attributes of 0 mark the cases with no playlist to keep. Windows reserves CON with any
  // extension, so the device case needs nothing on the disk: the name alone is refused.
  const Case cases[] = {
      {"read-only", "Album.m3u8", FILE_ATTRIBUTE_READONLY},
      {"hidden", "Album.m3u8", FILE_ATTRIBUTE_HIDDEN},
      {"system", "Album.m3u8", FILE_ATTRIBUTE_SYSTEM},
      {"folder", "Album.m3u8", 0},
      {"link to a folder", "Album.m3u8", 0},
      {"device", "CON.m3u8", 0},
  };
  const auto fileSystem = MakeNativeFileSystem();
  for (const Case& c : cases) {
    ScratchFolder tree, elsewhere;
    const std::string what = c.what;
    if (what == "folder") {
      tree.Folder(c.name);
    } else if (what == "link to a folder") {
      elsewhere.File("Inside\\a.mp3");
      // A link that cannot be made fails the case instead of passing it by, since the name would
      // then be free and the refusal untested.
      if (!tree.Link(c.name, elsewhere.root() + "Inside")) {
        ADD_FAILURE() << "cannot make a link here";
        continue;
      }
    } else if (c.attributes != 0) {
      // Written first, because a read-only file could not be filled afterwards.
      tree.File(c.name, "kept\r\n");
      tree.Attributes(c.name, c.attributes);
    }
    std::string reason;
    const auto folder = fileSystem->OpenPlaylistFolder(tree.root(), reason);
    ASSERT_TRUE(folder) << reason;
    Replacement replacement(folder.get(), fileSystem->ProcessNumber());
    DryRunFolder dryFolder(fileSystem->OpenPlaylistFolder(tree.root(), reason));
    Replacement dryRun(&dryFolder, fileSystem->ProcessNumber());
    // The real and the dry run must refuse alike, or a dry run would promise a playlist that the
    // real one cannot write.
    for (Replacement* either : {&replacement, &dryRun}) {
      const StagedPlaylist staged = either->Stage(c.name, "new\r\n", NameSeen::Unknown);
      EXPECT_EQ(staged.outcome(), WriteOutcome::CannotCreate) << what;
      // Not pending means that no temporary file waits, so there is nothing PutInPlace could
      // rename.
      EXPECT_FALSE(staged.pending()) << what;
      EXPECT_FALSE(staged.reason().empty()) << what;
      // The layer gives this reason itself, so it can be compared word for word; the other reasons
      // must only not be empty.
      if (what == "device") EXPECT_EQ(staged.reason(), kWindowsDeviceNameReason);
    }
    if (c.attributes != 0) {
      EXPECT_EQ(tree.Read(c.name), "kept\r\n") << what;
      // Nothing to write, nothing to refuse: the same bytes need no
      // permission to change the file.
      EXPECT_EQ(replacement.Stage(c.name, "kept\r\n", NameSeen::Unknown).outcome(), WriteOutcome::Unchanged) << what;
    }
    // Both runs are still alive here, so this shows that a refusal makes no staging folder at all,
    // not just that one is cleaned up later.
    EXPECT_TRUE(tree.Leftovers().empty()) << what;
  }
}

// Holds a file open the way an editor that shares nothing does.
class HeldOpen {
 public:
  // Sharing nothing makes every other attempt to open the file for reading or writing fail with a
  // sharing violation until the handle is closed. The file must exist already; otherwise the
  // object is not valid.
  explicit HeldOpen(const std::filesystem::path& path)
      : handle_(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  // A copy would close the same handle a second time.
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  ~HeldOpen() {
    if (valid()) ::CloseHandle(handle_);
  }
  // CreateFileW reports failure with INVALID_HANDLE_VALUE and not with null, so a test against
  // null would miss it.
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST(Win32FileSystem, APlaylistHeldOpenWithoutSharingIsRefusedWithTheSystemsWords) {
  ScratchFolder tree;
  tree.File("Album.m3u8", "kept\r\n");
  const auto fileSystem = MakeNativeFileSystem();
  std::string reason;
  const auto folder = fileSystem->OpenPlaylistFolder(tree.root(), reason);
  ASSERT_TRUE(folder) << reason;
  {
    // Has to be closed before the test reads the playlist below, as the reading would be shut out
    // as well. The end of the block does that.
    const HeldOpen editor(tree.Native("Album.m3u8"));
    ASSERT_TRUE(editor.valid());
    Replacement replacement(folder.get(), fileSystem->ProcessNumber());
    const StagedPlaylist staged = replacement.Stage("Album.m3u8", "new\r\n", NameSeen::Unknown);
    EXPECT_EQ(staged.outcome(), WriteOutcome::CannotCreate);
    // The error comes from reading the old bytes or from trying the file, before anything is
    // renamed, and the user is shown the system's own words for it.
    EXPECT_EQ(staged.reason(), SystemWords(ERROR_SHARING_VIOLATION));
  }
  EXPECT_EQ(tree.Read("Album.m3u8"), "kept\r\n");
  EXPECT_TRUE(tree.Leftovers().empty());
  // The same open folder takes the write now, so the refusal before left nothing behind that
  // blocks it.
  EXPECT_EQ(Write(*folder, "Album.m3u8", "new\r\n"), WriteOutcome::Replaced) << "once it is let go";
}

TEST(Win32FileSystem, OnlyAnExistingFolderTakesPlaylists) {
  ScratchFolder tree;
  tree.File("a.mp3");
  const auto fileSystem = MakeNativeFileSystem();
  // A missing folder is not created, and a file named like a folder is not accepted.
  for (const std::string& path : {tree.root() + "missing\\", tree.root() + "a.mp3\\"}) {
    std::string reason;
    EXPECT_FALSE(fileSystem->OpenPlaylistFolder(path, reason)) << path;
    EXPECT_FALSE(reason.empty()) << path;
    EXPECT_NE(reason.back(), '.') << path << ": one line without its full stop: " << reason;
    EXPECT_EQ(reason.find('\n'), std::string::npos) << path;
  }
}

// Every file below `folder`, by its path relative to it, with its bytes.
std::map<std::string, std::string> FilesBelow(const std::filesystem::path& folder) {
  // Folders are passed over, so a tree of empty folders gives an empty map. The files are read as
  // binary to keep "\r\n" as it is.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[testing::Utf8Path(std::filesystem::relative(entry.path(), folder))] = {std::istreambuf_iterator<char>(in),
                                                                                 {}};
  }
  return files;
}

TEST(Win32FileSystem, TemporaryFilesWaitInTheRunsHiddenOpenedRunFolderWhichGoesWithTheRun) {
  ScratchFolder tree;
  tree.File("Album.m3u8", "old\r\n");
  const auto fileSystem = MakeNativeFileSystem();
  std::string reason;
  const auto folder = fileSystem->OpenPlaylistFolder(tree.root(), reason);
  ASSERT_TRUE(folder) << reason;
  {
    // The outer block is the run, the inner one a single playlist in it. They end apart, which
    // shows that a temporary file goes with its playlist and the staging folder with the run.
    Replacement replacement(folder.get(), fileSystem->ProcessNumber());
    {
      const StagedPlaylist staged = replacement.Stage("Album.m3u8", "new\r\n", NameSeen::Unknown);
      ASSERT_TRUE(staged.pending());
      const std::vector<std::string> staging = tree.Leftovers();
      ASSERT_EQ(staging.size(), 1u) << "one staging folder for the run";
      const DWORD attributes = ::GetFileAttributesW(tree.Native(staging[0]).c_str());
      EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
      EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u) << "no walk may enter it";
      const std::map<std::string, std::string> waiting = FilesBelow(tree.Native(staging[0]));
      // The search goes through all levels, so the test does not depend on how deep in the staging
      // folder the file lies.
      ASSERT_EQ(waiting.size(), 1u);
      EXPECT_TRUE(waiting.begin()->first.ends_with(".tmp"))
          << waiting.begin()->first << " must not pass for a playlist or a track";
      EXPECT_EQ(waiting.begin()->second, "new\r\n");
      EXPECT_EQ(tree.Read("Album.m3u8"), "old\r\n") << "nothing shows before it is put in place";
    }
    EXPECT_EQ(tree.Read("Album.m3u8"), "old\r\n");
    // The playlist was dropped without being put in place, but the run goes on, so its folder must
    // still be there, now without files.
    ASSERT_EQ(tree.Leftovers().size(), 1u);
    EXPECT_TRUE(FilesBelow(tree.Native(tree.Leftovers()[0])).empty()) << "a playlist never put in place leaves nothing";

    // A folder takes the name between the comparison and the rename.
    StagedPlaylist staged = replacement.Stage("Other.m3u8", "new\r\n", NameSeen::Unknown);
    ASSERT_TRUE(staged.pending());
    // The name was free when it was staged, so the clash comes out only at the rename. That is why
    // the outcome is WriteFailed here and not CannotCreate, which Stage gives for a folder it
    // finds there.
    tree.Folder("Other.m3u8");
    staged.PutInPlace();
    EXPECT_EQ(staged.outcome(), WriteOutcome::WriteFailed);
    EXPECT_FALSE(staged.reason().empty());
  }
  // Holds after the failed rename too: the temporary file that could not be moved is removed along
  // with the folder.
  EXPECT_TRUE(tree.Leftovers().empty()) << "the staging folder goes with the run";
}

TEST(Win32FileSystem, TheTemporaryFileIsHiddenAndThePlaylistItBecomesIsNot) {
  ScratchFolder tree;
  const auto fileSystem = MakeNativeFileSystem();
  std::string reason;
  const auto folder = fileSystem->OpenPlaylistFolder(tree.root(), reason);
  ASSERT_TRUE(folder) << reason;
  Replacement replacement(folder.get(), fileSystem->ProcessNumber());
  // Two rounds in one run: the first finds no playlist and creates it, the second replaces what
  // the first one made. The second succeeds only if the first left the playlist visible.
  for (const WriteOutcome expected : {WriteOutcome::Created, WriteOutcome::Replaced}) {
    StagedPlaylist staged =
        replacement.Stage("Album.m3u8", expected == WriteOutcome::Created ? "one\r\n" : "two\r\n", NameSeen::Unknown);
    const std::vector<std::string> staging = tree.Leftovers();
    // One folder in the second round as well, so a run uses the same one for all its playlists.
    ASSERT_EQ(staging.size(), 1u);
    std::vector<std::filesystem::path> waiting;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.Native(staging[0]))) {
      if (entry.is_regular_file()) waiting.push_back(entry.path());
    }
    ASSERT_EQ(waiting.size(), 1u);
    // Looked at before the file is put in place, since the rename takes it away from this path.
    EXPECT_NE(::GetFileAttributesW(waiting[0].c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    staged.PutInPlace();
    EXPECT_EQ(staged.outcome(), expected) << "a playlist left hidden would be refused the next time";
    EXPECT_EQ(::GetFileAttributesW(tree.Native("Album.m3u8").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  }
  EXPECT_EQ(tree.Read("Album.m3u8"), "two\r\n");
}

TEST(Win32FileSystem, ALinkAtThePlaylistNameNeverLetsAWriteThrough) {
  ScratchFolder tree, elsewhere;
  elsewhere.File("precious.txt", "keep me");
  ASSERT_TRUE(tree.Link("Album.m3u8", elsewhere.root() + "precious.txt"));
  // Read before the write, which may put a plain file where the link was.
  const bool seenAsLink = (::GetFileAttributesW(tree.Native("Album.m3u8").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  const auto fileSystem = MakeNativeFileSystem();
  std::string reason;
  const auto folder = fileSystem->OpenPlaylistFolder(tree.root(), reason);
  ASSERT_TRUE(folder) << reason;
  // Kept outside the block so that the run has ended, and cleaned up, before the leftovers are
  // checked.
  WriteOutcome outcome;
  {
    Replacement replacement(folder.get(), fileSystem->ProcessNumber());
    StagedPlaylist staged = replacement.Stage("Album.m3u8", "new\r\n", NameSeen::Unknown);
    staged.PutInPlace();
    outcome = staged.outcome();
  }
  // Must hold whether the link was refused or replaced, so it is checked before the test may be
  // skipped.
  EXPECT_EQ(elsewhere.Read("precious.txt"), "keep me");
  EXPECT_TRUE(tree.Leftovers().empty());
  if (!seenAsLink) {
    GTEST_SKIP() << "Wine shows a Unix link to a file as a plain file, with no reparse point, so it cannot be "
                    "refused; the rename replaced the link itself and the file it led to is unchanged";
  }
  EXPECT_EQ(outcome, WriteOutcome::CannotCreate);
}

TEST(Win32FileSystem, MarksLinksAndTellsTheFolderALinkLeadsTo) {
  ScratchFolder tree;
  const std::string album = std::string(kCjkFolder) + "\\Album";
  tree.Folder(album);
  tree.File("a.mp3");
  ASSERT_TRUE(tree.Link("ToAlbum", tree.root() + album));
  // A relative target counts from the folder the link is in, so "back" in the album leads to the
  // folder above it. This makes a circle, which a walk can notice only by comparing identities.
  ASSERT_TRUE(tree.Link(album + "\\back", ".."));
  const auto fileSystem = MakeNativeFileSystem();
  FolderListing listing;
  ASSERT_TRUE(fileSystem->ListFolder(tree.root(), listing));
  EXPECT_FALSE(listing.identity.known) << "a listing costs no question beyond the listing";
  std::map<std::string, std::tuple<EntryType, bool>> seen;
  for (const FolderEntry& entry : listing.entries) seen[std::string(entry.name)] = {entry.type, entry.link};
  // The listing tells that an entry is a link but not what it leads to, so its type is Unknown and
  // finding out takes a separate question.
  const std::map<std::string, std::tuple<EntryType, bool>> expected = {
      {"ToAlbum", {EntryType::Unknown, true}},
      {kCjkFolder, {EntryType::Directory, false}},
      {"a.mp3", {EntryType::File, false}},
  };
  EXPECT_EQ(seen, expected);

  // Identities are compared with each other and not with fixed values, as the system assigns them.
  // Two unequal folders come first, so that the equalities below mean something.
  const FolderIdentity albumIdentity = fileSystem->IdentityOf(tree.root() + album + "\\");
  const FolderIdentity cjkIdentity = fileSystem->IdentityOf(tree.root() + kCjkFolder + "\\");
  ASSERT_TRUE(albumIdentity.known);
  ASSERT_TRUE(cjkIdentity.known);
  EXPECT_FALSE(albumIdentity == cjkIdentity);
  EXPECT_EQ(fileSystem->IdentityOf(tree.root() + "ToAlbum\\"), albumIdentity) << "a link is the folder it leads to";
  EXPECT_EQ(fileSystem->IdentityOf(tree.root() + album + "\\back\\"), cjkIdentity);
  // Without a folder there is no identity, and that is told by the flag and not by an error.
  EXPECT_FALSE(fileSystem->IdentityOf(tree.root() + "missing\\").known);
}

TEST(Win32FileSystem, ResolvesDotsAgainstTheCurrentFolder) {
  ScratchFolder tree;
  tree.Folder("Album\\Disc");
  // The current folder belongs to the whole process, so it is put back at the end. That must
  // happen before the scratch folder goes, because Windows does not remove a folder that is a
  // process's current one.
  wchar_t saved[MAX_PATH];
  ASSERT_NE(::GetCurrentDirectoryW(MAX_PATH, saved), 0u);
  ASSERT_TRUE(::SetCurrentDirectoryW(tree.Native("Album").c_str()));
  const auto fileSystem = MakeNativeFileSystem();
  const std::string album = tree.root() + "Album";
  // A trailing separator is kept if it was given and not added if it was not: "." gives the folder
  // without one, ".\" with one. "Disc\.." steps in and out again and ends at the same folder.
  EXPECT_EQ(fileSystem->ResolvedPath("."), album);
  EXPECT_EQ(fileSystem->ResolvedPath(".\\"), album + "\\");
  EXPECT_EQ(fileSystem->ResolvedPath("Disc\\.."), album);
  ::SetCurrentDirectoryW(saved);
}

}  // namespace
}  // namespace rivulist
