/*
 * Builds throwaway folder trees on the real disk for tests and takes them down again, on Windows
 * and under Wine. Whether kernel32 exports wine_get_unix_file_name decides the route: without it
 * the Win32 calls do the work, with it links and device-named files are made by Unix programs.
 * Those programs give nothing to wait on, so the code polls the disk for their effect, for up to
 * 20 seconds. Methods that leave something the Windows side cannot remove note it in linked_ or
 * the share link members, and the destructor reads those to choose how to clean up.
 */
#include "tests/win32/ScratchFolder.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace rivulist::testing {

// Copying into a u8string makes fs::path read the bytes as UTF-8. Given the std::string itself, it
// would take them to be in the narrow encoding, and non-ASCII names could come out wrong.
fs::path NativePath(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string Utf8Path(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

namespace {

fs::path TemporaryBase() {
  // An empty variable counts as unset, so both fall back to the system's folder.
  if (const wchar_t* base = ::_wgetenv(L"RIVULIST_TEST_TEMP"); base != nullptr && *base != L'\0') return base;
  return fs::temp_directory_path();
}

// Wine's own conversion of a Windows path to the Unix one, or null off Wine.
using UnixFileName = char*(__cdecl*)(const wchar_t*);
UnixFileName WineUnixFileName() {
  return reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

// The converter hands back a buffer from the process heap, so the text is copied out before
// HeapFree. A null result becomes an exception naming the path.
std::string UnixPath(UnixFileName convert, const fs::path& path) {
  char* unix = convert(path.c_str());
  if (unix == nullptr) throw std::runtime_error("no Unix name for " + Utf8Path(path));
  std::string result(unix);
  ::HeapFree(::GetProcessHeap(), 0, unix);
  return result;
}

// Starts a Unix program from inside Wine; `command` begins with its path.
bool RunUnix(std::wstring command) {
  // The program is what stands before the first space, so its path may hold none. "/bin/ln -s ..."
  // becomes "Z:\bin\ln", Z: being the Unix root.
  std::wstring application = L"Z:" + command.substr(0, command.find(L' '));
  std::replace(application.begin(), application.end(), L'/', L'\\');
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write to its command line, hence the string taken by value and the mutable
  // data(). True means only that the program started, not that it finished or succeeded.
  if (!::CreateProcessW(application.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
    return false;
  }
  if (process.hThread != nullptr) ::CloseHandle(process.hThread);
  if (process.hProcess != nullptr) ::CloseHandle(process.hProcess);
  return true;
}

// Makes the link with /bin/ln. Wine starts a Unix program without a
// process handle to wait on, so the link is awaited instead.
bool MakeUnixLink(UnixFileName convert, const fs::path& link, const std::string& target) {
  // A colon marks a Windows path such as "C:\x", which ln needs in its Unix form. Text without
  // one, such as "..", goes into the link as it stands.
  const std::string unixTarget = target.find(':') != std::string::npos ? UnixPath(convert, NativePath(target)) : target;
  // The link does not exist yet, so its parent is converted and the name added by hand.
  const std::string unixLink = UnixPath(convert, link.parent_path()) + "/" + Utf8Path(link.filename());
  if (!RunUnix(L"/bin/ln -s \"" + NativePath(unixTarget).wstring() + L"\" \"" + NativePath(unixLink).wstring() +
               L"\"")) {
    return false;
  }
  // A failure inside ln is seen only here, as a link that never appears before the deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (::GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

ScratchFolder::ScratchFolder() {
  // Shared by every instance in the process, so each try takes a new number; the process id keeps
  // concurrent test programs apart.
  static unsigned serial = 0;
  const fs::path base = TemporaryBase();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    fs::path candidate =
        base / ("rivulist-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(serial++));
    // CreateDirectoryW fails on a name that exists, so a folder left by an earlier process with
    // the same id is passed over, never reused. A base that cannot be written to fails every try
    // and ends in the throw.
    if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = std::move(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch folder in " + Utf8Path(base));
}

ScratchFolder::~ScratchFolder() {
  // The share link lies outside path_, in the prefix's dosdevices, so removing the folder would
  // not take it along.
  if (!shareUnixLink_.empty()) {
    RunUnix(L"/bin/rm -f \"" + NativePath(shareUnixLink_).wstring() + L"\"");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::GetFileAttributesW(shareLink_.c_str()) != INVALID_FILE_ATTRIBUTES &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // A removal from the Windows side would follow a link such as "back ->
  // .." round and round; Unix rm removes links as links.
  if (const UnixFileName convert = WineUnixFileName(); linked_ && convert != nullptr) {
    RunUnix(L"/bin/rm -rf \"" + NativePath(UnixPath(convert, path_)).wstring() + L"\"");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::GetFileAttributesW(path_.c_str()) != INVALID_FILE_ATTRIBUTES &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return;
  }
  // Read-only entries refuse removal on Windows; plain them first.
  std::error_code error;
  // increment(error) is used because ++ would throw. An error ends the walk early, and remove_all
  // is still tried.
  for (auto it = fs::recursive_directory_iterator(path_, error); it != fs::recursive_directory_iterator();
       it.increment(error)) {
    ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  fs::remove_all(path_, error);
}

void ScratchFolder::File(const std::string& relative, const std::string& bytes) const {
  const fs::path file = Native(relative);
  fs::create_directories(file.parent_path());
  // Opening truncates a file already there and rewrites it in place. Binary mode keeps "\r\n" and
  // "\n" as the test wrote them.
  std::ofstream out(file, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + relative);
}

void ScratchFolder::Folder(const std::string& relative) const { fs::create_directories(Native(relative)); }

void ScratchFolder::Attributes(const std::string& relative, DWORD attributes) const {
  // This replaces the whole attribute set: passing only FILE_ATTRIBUTE_READONLY clears a hidden
  // flag set before.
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
  // Files and folders both count, and any failure to get the attributes reads as absent.
  return ::GetFileAttributesW(Native(relative).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool ScratchFolder::Link(const std::string& relative, const std::string& target) {
  const fs::path link = Native(relative);
  // Set before the attempt, so a link that turns up after the wait has run out still sends the
  // destructor to the Unix side.
  linked_ = true;
  if (const UnixFileName convert = WineUnixFileName()) return MakeUnixLink(convert, link, target);
  std::error_code error;
  // Windows wants to know at creation whether a link leads to a folder. A relative target counts
  // from the link's parent: "a\back" to ".." resolves to the scratch folder itself, a directory.
  // An absolute target replaces the parent, and a missing one gets a file link.
  const fs::path resolved = link.parent_path() / NativePath(target);
  const DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE |
                      (fs::is_directory(resolved, error) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
  return ::CreateSymbolicLinkW(link.c_str(), NativePath(target).c_str(), flags) != 0;
}

bool ScratchFolder::UnderDeviceNamedFolder(const std::string& relative) {
  const fs::path file = Native(relative);
  const UnixFileName convert = WineUnixFileName();
  if (convert == nullptr) {
    // Windows takes an extended path as it is, device names and all.
    std::error_code error;
    fs::create_directories(L"\\\\?\\" + file.parent_path().wstring(), error);
    std::ofstream out(fs::path(L"\\\\?\\" + file.wstring()), std::ios::binary);
    return !error && out.good();
  }
  linked_ = true;
  // The folders and the empty file in one Unix command, made from what is
  // there already: Wine finds no Unix name for a path through a device name.
  fs::path existing = path_;
  // Once one part goes to `below`, all later ones follow, which keeps their order. For
  // "Music\CON\a.mp3" with only Music there, `existing` ends in Music and `below` is CON\a.mp3.
  fs::path below;
  for (const fs::path& part : fs::relative(file, path_)) {
    if (below.empty() && fs::exists(existing / part) && fs::is_directory(existing / part)) {
      existing /= part;
    } else {
      below /= part;
    }
  }
  std::string unixFile = UnixPath(convert, existing);
  for (const fs::path& part : below) {
    unixFile += '/';
    unixFile += Utf8Path(part);
  }
  // With -D install makes the missing parent folders, and copying /dev/null gives an empty file.
  if (!RunUnix(L"/usr/bin/install -D -m 644 /dev/null \"" + NativePath(unixFile).wstring() + L"\"")) return false;
  // Looked for by a listing: a look at the path itself may ask a device.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW(file.c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      ::FindClose(find);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

std::string ScratchFolder::Shared() {
  const std::string name = Utf8Path(path_.filename());
  const UnixFileName convert = WineUnixFileName();
  if (convert == nullptr) {
    const std::string full = str();
    if (full.size() < 3 || full[1] != ':') return {};
    // "C:\Temp\x" becomes "\\localhost\C$\Temp\x"; substr(2) begins at the backslash after the
    // colon.
    return "\\\\localhost\\" + full.substr(0, 1) + "$" + full.substr(2);
  }
  // The prefix's drive C: is dosdevices/c: or the drive_c it leads to.
  std::string drive = UnixPath(convert, L"C:\\");
  while (!drive.empty() && drive.back() == '/') drive.pop_back();
  // "/p/dosdevices/c:" is cut to "/p/dosdevices" and then to "/p", while "/p/drive_c" gives "/p"
  // at once. The 11 is the length of "/dosdevices".
  const std::size_t slash = drive.rfind('/');
  if (slash == std::string::npos) return {};
  std::string prefix = drive.substr(0, slash);
  if (prefix.ends_with("/dosdevices")) prefix.resize(prefix.size() - 11);
  // Through Z:, the Unix root.
  std::string servers = "Z:" + prefix + "/dosdevices/unc/localhost";
  std::replace(servers.begin(), servers.end(), '/', '\\');
  std::error_code error;
  fs::create_directories(NativePath(servers), error);
  if (error) return {};
  const fs::path link = NativePath(servers) / NativePath(name);
  if (!MakeUnixLink(convert, link, str())) return {};
  // Both forms are kept for the destructor: rm takes the Unix one, and the wait looks at the
  // Windows one.
  shareLink_ = link;
  shareUnixLink_ = UnixPath(convert, link.parent_path()) + "/" + name;
  return "\\\\localhost\\" + name;
}

std::vector<std::string> ScratchFolder::Leftovers(const std::string& relative) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(relative.empty() ? path_ : Native(relative))) {
    const std::string name = Utf8Path(entry.path().filename());
    // Matches at position 0 only, so "a.rivulist-1" does not count.
    if (name.rfind(".rivulist-", 0) == 0) names.push_back(name);
  }
  return names;
}

std::vector<std::string> ScratchFolder::Playlists(const std::string& relative) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(relative.empty() ? path_ : Native(relative))) {
    // The comparison is case-sensitive: "A.M3U8" is left out.
    if (entry.path().extension() == ".m3u8") names.push_back(Utf8Path(entry.path().filename()));
  }
  // directory_iterator promises no order, so sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace rivulist::testing
