// The window's handlers driven by its real messages; the dialogs answered by
// the test. Needs a display.
#include "shell/win32/RivulistMain.h"

#include <windows.h>
#include <commctrl.h>
#include <dlgs.h>
#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/WideText.h"
#include "shell/ErrorDialog.h"
#include "shell/win32/ComApartment.h"
#include "shell/win32/Dialogs.h"
#include "tests/ForwardingFileSystem.h"
#include "tests/win32/ScratchFolder.h"

namespace rivulist {
namespace {

using testing::ScratchFolder;

// The real file system, noting which paths the window asked about. Only
// the action's own thread asks: workers ask only for link entries, and these
// trees have none.
class RecordingFileSystem final : public testing::ForwardingFileSystem {
 public:
  bool IsDirectory(const std::string& path) override {
    asked.push_back(path);
    return ForwardingFileSystem::IsDirectory(path);
  }

  std::vector<std::string> asked;
};

using testing::GatedFileSystem;

// Serves this thread's messages until `done` holds; false if it does not
// within half a minute. A quit message is left for RunEventLoop.
template <typename Done>
bool ServeUntil(Done done) {
  // Conditions are often changed by the action's threads, which need not post a message here. The
  // wait at the foot of the loop therefore ends after 10 ms at the latest, and `done` is asked
  // again.
  const ULONGLONG deadline = ::GetTickCount64() + 30000;
  for (;;) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // PM_REMOVE has already taken the quit message off the queue, so it is posted again with its
      // exit code. Without that, a later RunEventLoop would find nothing to end it. `done` is
      // still asked, since a window may close before its action has ended.
      if (message.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(message.wParam));
        return done();
      }
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    // Asked only once the queue is empty, so the condition sees the effect of each message that
    // was waiting.
    if (done()) return true;
    if (::GetTickCount64() > deadline) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

// Global because a timer procedure is handed no pointer of the caller's. It goes up only while
// this thread dispatches messages, which makes it a measure of whether the window's thread is
// free.
int ticks = 0;
void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) { ++ticks; }

// Each test gets a real window whose two dialogs are replaced by callbacks into the fixture. The
// callbacks read the members when they are called, so a test may change the answers after the
// window is made, and afterwards look at what was asked and reported.
class Window : public ::testing::Test {
 protected:
  void SetUp() override { Make(fileSystem_); }

  void Make(FileSystem& fileSystem) {
    // The old window goes before the new one is made. The assignment alone would build the second
    // form while the first still existed.
    form_.reset();
    form_ = std::make_unique<TForm1>(fileSystem, TForm1::Dialogs{[this](HWND owner) {
                                                                   ++folderQuestions_;
                                                                   return chooser_ ? chooser_->Choose(owner) : chosen_;
                                                                 },
                                                                 [this](HWND, const std::string& message) {
                                                                   errors_.push_back(message);
                                                                   return goOnAfterError_;
                                                                 }});
    ASSERT_TRUE(form_->Create());
  }

  // Serves the window until its action has ended and shown its result.
  bool Idle() {
    return ServeUntil([this] { return !form_->Busy(); });
  }

  bool MenuCommandEnabled() {
    const HMENU file = ::GetSubMenu(::GetMenu(form_->Handle()), 0);
    // For an item that is not there GetMenuState returns -1, which has the MF_GRAYED bit set, so a
    // missing command counts as disabled too.
    return (::GetMenuState(file, 0, MF_BYPOSITION) & MF_GRAYED) == 0;
  }
  bool AcceptsFiles() { return (::GetWindowLongPtrW(form_->Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0; }

  // Drops `paths` the way the shell does: one WM_DROPFILES holding them all.
  void Drop(const std::vector<std::wstring>& paths) {
    // The list is each path with its own terminator, then one more to end the list: `A` and `B`
    // become A, 0, B, 0, 0, which is five wide characters or ten bytes after the header.
    std::wstring list;
    for (const std::wstring& path : paths) list.append(path).push_back(L'\0');
    list.push_back(L'\0');
    // GHND gives movable memory filled with zeros, so the drop point and the other header fields
    // not set below are zero.
    const HGLOBAL memory = ::GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    ASSERT_NE(memory, nullptr);
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
    // The offset, in bytes from the start of the header, at which the list begins. It has to agree
    // with the `drop + 1` that the list is copied to.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(drop + 1, list.data(), list.size() * sizeof(wchar_t));
    ::GlobalUnlock(memory);
    // The window releases the drop, as it must for the shell's own.
    ::SendMessageW(form_->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
  }

  // Looks up the command's id in the menu and sends it straight to the window, so it arrives even
  // while the item is grayed. This lets a test show that the handler itself refuses a second
  // action. The call returns when the handler does, so a chooser has been answered by then.
  void ClickFolderCommand() {
    const HMENU file = ::GetSubMenu(::GetMenu(form_->Handle()), 0);
    ::SendMessageW(form_->Handle(), WM_COMMAND, MAKEWPARAM(::GetMenuItemID(file, 0), 0), 0);
  }

  static std::wstring Wide(const std::string& utf8) { return testing::NativePath(utf8).wstring(); }

  RecordingFileSystem fileSystem_;
  // Empty stands for a user who cancels the folder dialog.
  std::optional<std::string> chosen_;
  // When set, the real chooser answers instead of chosen_.
  FolderChooser* chooser_ = nullptr;
  int folderQuestions_ = 0;
  std::vector<std::string> errors_;
  bool goOnAfterError_ = true;
  // Declared last and so destroyed first, while the fixture's file system and the members its
  // callbacks use still exist.
  std::unique_ptr<TForm1> form_;
};

std::wstring MenuText(HMENU menu, UINT position) {
  wchar_t text[64] = {};
  ::GetMenuStringW(menu, position, text, 64, MF_BYPOSITION);
  return text;
}

TEST_F(Window, HasItsCaptionPlaceMenuAndAnEditableWrappingTextArea) {
  const HWND form = form_->Handle();
  wchar_t caption[32] = {};
  ::GetWindowTextW(form, caption, 32);
  EXPECT_STREQ(caption, L"Rivulist");
  RECT place;
  ::GetWindowRect(form, &place);
  EXPECT_EQ(place.left, 388);
  EXPECT_EQ(place.top, 324);
  const HMENU bar = ::GetMenu(form);
  EXPECT_EQ(MenuText(bar, 0), L"\u30D5\u30A1\u30A4\u30EB(&F)");                               // ファイル(&F)
  EXPECT_EQ(MenuText(::GetSubMenu(bar, 0), 0), L"\u30D5\u30A9\u30EB\u30C0\u9078\u629E(&O)");  // フォルダ選択(&O)
  EXPECT_NE(::GetWindowLongPtrW(form, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);

  const HWND memo = ::FindWindowExW(form, nullptr, L"EDIT", nullptr);
  const HWND status = ::FindWindowExW(form, nullptr, STATUSCLASSNAMEW, nullptr);
  ASSERT_NE(memo, nullptr);
  ASSERT_NE(status, nullptr);
  RECT client, area, line;
  ::GetClientRect(form, &client);
  ::GetWindowRect(memo, &area);
  ::GetWindowRect(status, &line);
  EXPECT_GT(line.bottom - line.top, 0);
  // A client rectangle starts at 0, 0, so its right and bottom are its width and height. The
  // screen rectangles of the two controls need the subtraction.
  EXPECT_EQ(area.right - area.left, client.right);
  EXPECT_EQ(area.bottom - area.top, client.bottom - (line.bottom - line.top)) << "the status line takes the rest";
  EXPECT_EQ(area.bottom, line.top) << "the status line lies under the text area";
  const LONG_PTR style = ::GetWindowLongPtrW(memo, GWL_STYLE);
  EXPECT_NE(style & ES_MULTILINE, 0);
  EXPECT_NE(style & WS_VSCROLL, 0);
  EXPECT_EQ(style & (ES_AUTOHSCROLL | WS_HSCROLL), 0) << "long lines wrap";
  EXPECT_EQ(style & ES_READONLY, 0);
  EXPECT_EQ(form_->MemoText(), "");
}

TEST_F(Window, ADropBuildsEachDroppedFolderInOrderAndShowsTheLabels) {
  ScratchFolder tree;
  const std::string japan = "\xE6\x97\xA5\xE6\x9C\xAC";  // 日本
  std::string longName;
  // Each character is three bytes in UTF-8, so 83 of them and the six of `xy.mp3` make 255 bytes.
  // In UTF-16 the same name is only 89 units, so Windows can still create the file.
  for (int i = 0; i < 83; ++i) longName += "\xE6\x9B\xB2";  // with xy.mp3, 255 bytes: too long for the window
  tree.File("A\\Sub\\s.mp3");
  tree.File("A\\a.mp3");
  tree.File("A\\" + longName + "xy.mp3");
  tree.File(japan + "\\b.mp3");
  tree.File("file.mp3");
  // A folder, a file, a folder with a name outside ASCII, and a path with an unpaired surrogate.
  // The last turns into `A?`, which no Windows folder can be called, so it must not be mistaken
  // for the folder `A`.
  Drop({Wide(tree.root() + "A"), Wide(tree.root() + "file.mp3"), Wide(tree.root() + japan),
        Wide(tree.root() + "A") + wchar_t(0xD800)});
  ASSERT_TRUE(Idle());
  // A subfolder's label comes before that of the folder holding it, and neither the dropped file
  // nor the impossible path leaves a line.
  EXPECT_EQ(form_->MemoText(), "Sub\r\nA\r\n" + japan + "\r\n");
  EXPECT_EQ(tree.Read("A\\A.m3u8"),
            "\xEF\xBB\xBF"
            "a.mp3\r\n");
  EXPECT_EQ(fileSystem_.asked, (std::vector<std::string>{tree.root() + "A", tree.root() + "file.mp3",
                                                         tree.root() + japan, tree.root() + "A?"}));

  Drop({Wide(tree.root() + "file.mp3")});
  ASSERT_TRUE(Idle());
  EXPECT_EQ(form_->MemoText(), "") << "a drop that writes nothing empties the text";
}

TEST_F(Window, TheFolderCommandBuildsTheChosenFolder) {
  ScratchFolder tree;
  tree.File("Music\\Album\\1.mp3");
  chosen_ = tree.root() + "Music";
  ClickFolderCommand();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(form_->MemoText(), "Album\r\n");
  EXPECT_TRUE(tree.Exists("Music\\Album.m3u8"));

  chosen_.reset();
  ClickFolderCommand();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(form_->MemoText(), "Album\r\n") << "cancelling changes nothing";
}

TEST_F(Window, AnErrorIsReportedAndLeavesTheText) {
  ScratchFolder tree;
  tree.File("Good\\1.mp3");
  tree.File("Bad\\1.mp3");
  // A folder already has the name the playlist needs, so writing that playlist must fail.
  tree.Folder("Bad\\Bad.m3u8");
  tree.File("Later\\1.mp3");
  Drop({Wide(tree.root() + "Good")});
  ASSERT_TRUE(Idle());
  // `Good` has already filled the text, so the checks below can tell a text left alone from one
  // that was emptied.
  Drop({Wide(tree.root() + "Bad"), Wide(tree.root() + "Later")});
  ASSERT_TRUE(Idle());
  // The line the standard error would show, the reason included.
  EXPECT_EQ(errors_, (std::vector<std::string>{"Unable to create file \"" + tree.root() +
                                               "Bad\\Bad.m3u8\": Not a regular file"}));
  EXPECT_EQ(form_->MemoText(), "Good\r\n");
  EXPECT_FALSE(tree.Exists("Later\\Later.m3u8")) << "later dropped folders are not built";
  EXPECT_TRUE(::IsWindow(form_->Handle())) << "OK goes on with the window";
  // Only the start of the line is compared, because the time the action took follows it and
  // differs from run to run.
  EXPECT_EQ(form_->StatusText().rfind("Stopped. Wrote 0 playlists, 0 unchanged, 2 folders visited in ", 0), 0u)
      << form_->StatusText();
  EXPECT_TRUE(MenuCommandEnabled());
  EXPECT_TRUE(AcceptsFiles());
}

// A folder named after a device can have no playlist: the others, also of
// later dropped folders, are built and listed, and then the dialog says
// which playlist was passed over. OK goes on with the window.
TEST_F(Window, APlaylistNamedAfterADeviceIsPassedOverAndSaidInTheDialog) {
  ScratchFolder tree;
  ASSERT_TRUE(tree.UnderDeviceNamedFolder("Music\\CON\\a.mp3"));
  tree.File("Music\\Album\\b.mp3");
  tree.File("Later\\c.mp3");
  Drop({Wide(tree.root() + "Music"), Wide(tree.root() + "Later")});
  ASSERT_TRUE(Idle());
  EXPECT_EQ(errors_, (std::vector<std::string>{"Unable to create file \"" + tree.root() +
                                               "Music\\CON.m3u8\": The name is one Windows keeps for a device"}));
  EXPECT_EQ(form_->MemoText(), "Album\r\nLater\r\n");
  EXPECT_TRUE(tree.Exists("Later\\Later.m3u8"));
  EXPECT_TRUE(::IsWindow(form_->Handle())) << "OK goes on with the window";
  // The four folders are Music, CON, Album and Later: the one whose playlist is passed over still
  // counts as visited.
  EXPECT_EQ(form_->StatusText().rfind("Wrote 2 playlists, 0 unchanged, 4 folders visited in ", 0), 0u)
      << form_->StatusText();
}

TEST_F(Window, EndingTheProgramFromTheErrorClosesTheWindowWithStatusOne) {
  ScratchFolder tree;
  tree.File("Bad\\1.mp3");
  tree.Folder("Bad\\Bad.m3u8");
  goOnAfterError_ = false;
  chosen_ = tree.str() + "\\Bad";
  ClickFolderCommand();
  // The error closes the window, so a quit message may turn up while this waits. ServeUntil puts
  // it back, and RunEventLoop below gets its exit status from it.
  ASSERT_TRUE(Idle());
  EXPECT_EQ(errors_.size(), 1u);
  EXPECT_EQ(form_->Handle(), nullptr);
  EXPECT_EQ(form_->RunEventLoop(), kExitAfterError);
}

TEST_F(Window, TheWindowGoesOnWhileAnActionRunsAndTakesNoOther) {
  ScratchFolder tree;
  tree.File("Music\\A\\a.mp3");
  tree.File("Music\\A\\B\\b.mp3");
  tree.File("Music\\top.mp3");
  tree.File("Other\\o.mp3");
  GatedFileSystem slow;
  slow.Let(1);  // the dropped folder itself; its subfolders wait
  Make(slow);
  ::SetWindowTextW(::FindWindowExW(form_->Handle(), nullptr, L"EDIT", nullptr), L"from an earlier action");
  // The timer belongs to no window, so its messages come to this thread's queue and Tick runs when
  // ServeUntil dispatches them.
  const UINT_PTR ticker = ::SetTimer(nullptr, 0, 5, Tick);

  Drop({Wide(tree.root() + "Music")});
  const std::string running = "Visited 1 folder, wrote 0 playlists, 0 unchanged: " + tree.root() + "Music\\";
  EXPECT_TRUE(ServeUntil([&] { return form_->StatusText() == running; })) << form_->StatusText();
  EXPECT_TRUE(ServeUntil([&] { return slow.Waiting() > 0; }));
  // The timer has been running since before the drop, so only ticks counted from here on prove
  // that messages are served while the action is held.
  const int ticksWhileHeld = ticks;
  EXPECT_TRUE(ServeUntil([&] { return ticks >= ticksWhileHeld + 5; })) << "the window's own thread is free";
  EXPECT_TRUE(form_->Busy());

  EXPECT_FALSE(MenuCommandEnabled());
  EXPECT_FALSE(AcceptsFiles());
  // The folder is a real one with a track in it, so had the command or the drop got through,
  // Other.m3u8 would exist at the end.
  chosen_ = tree.root() + "Other";
  ClickFolderCommand();
  EXPECT_EQ(folderQuestions_, 0);
  // Sent straight to the window, the drop arrives although the window no longer accepts files, so
  // this too tests the handler's own refusal.
  Drop({Wide(tree.root() + "Other")});
  EXPECT_EQ(form_->MemoText(), "from an earlier action");

  slow.Open();
  ASSERT_TRUE(Idle());
  ::KillTimer(nullptr, ticker);
  // The deepest folder comes first: `A\B`, then `A`, then the dropped folder, whose own tracks
  // come last.
  EXPECT_EQ(form_->MemoText(), "A\\B\r\nA\r\nMusic\r\n");
  EXPECT_EQ(form_->StatusText().rfind("Wrote 3 playlists, 0 unchanged, 3 folders visited in ", 0), 0u)
      << form_->StatusText();
  EXPECT_FALSE(tree.Exists("Other\\Other.m3u8"));
  EXPECT_TRUE(errors_.empty());
  EXPECT_TRUE(MenuCommandEnabled());
  EXPECT_TRUE(AcceptsFiles());

  // The same drop that was refused above now works, so the refusal lasts no longer than the
  // action.
  Drop({Wide(tree.root() + "Other")});
  ASSERT_TRUE(Idle());
  EXPECT_EQ(form_->MemoText(), "Other\r\n");
}

TEST_F(Window, ClosingDuringAnActionEndsTheLoopAndTheProgramWaitsForTheAction) {
  ScratchFolder tree;
  tree.File("Music\\A\\a.mp3");
  tree.File("Music\\top.mp3");
  // Known old contents show whether the playlist has been replaced yet: they must still be there
  // after the window has closed, and be gone once the action has ended.
  tree.File("Music\\Music.m3u8", "old bytes");
  GatedFileSystem slow;
  slow.Let(1);
  Make(slow);
  Drop({Wide(tree.root() + "Music")});
  ASSERT_TRUE(ServeUntil([&] { return slow.Waiting() > 0; }));

  ::SendMessageW(form_->Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(form_->Handle(), nullptr) << "the window goes at once";
  // The loop ends with status 0 although the action is still held at the gate, so closing does not
  // wait here for the work to finish.
  EXPECT_EQ(form_->RunEventLoop(), 0);
  EXPECT_TRUE(form_->Busy());
  EXPECT_EQ(tree.Read("Music\\Music.m3u8"), "old bytes");

  // What the program does next: the window goes, which waits for the action.
  std::thread share([&slow] { slow.Open(); });
  // This blocks until the action ends, so the gate has to be opened from another thread: a call
  // placed after this line would never be reached.
  form_.reset();
  share.join();
  EXPECT_EQ(tree.Read("Music\\Music.m3u8"),
            "\xEF\xBB\xBF"
            "top.mp3\r\n");
  EXPECT_EQ(tree.Read("Music\\A.m3u8"),
            "\xEF\xBB\xBF"
            "A\\a.mp3\r\n");
  std::vector<std::string> entries;  // hidden ones too: what a stopped write would leave
  for (const auto& entry : std::filesystem::directory_iterator(tree.Native("Music")))
    entries.push_back(testing::Utf8Path(entry.path().filename()));
  // A directory iterator promises no order, so the names are sorted before they are compared.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"A", "A.m3u8", "Music.m3u8", "top.mp3"}));
  EXPECT_TRUE(errors_.empty());
}

// The chooser's dialog owned by `owner`, once it is up; null if it does not
// come within half a minute.
HWND WaitForChooser(HWND owner) {
  struct Search {
    HWND owner;
    HWND found = nullptr;
  } search{owner};
  // 1500 tries with a pause of 20 ms make the half minute.
  for (int wait = 0; wait < 1500 && search.found == nullptr; ++wait) {
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto* search = reinterpret_cast<Search*>(data);
          wchar_t name[16] = {};
          ::GetClassNameW(window, name, 16);
          // `#32770` is the window class of system dialogs. The owner tells this chooser from
          // dialogs of other windows, and a dialog that is not visible yet is left for a later
          // try. Returning TRUE goes on to the next window, FALSE ends the search.
          if (::GetWindow(window, GW_OWNER) != search->owner || std::wstring(name) != L"#32770" ||
              !::IsWindowVisible(window)) {
            return TRUE;
          }
          search->found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) ::Sleep(20);
  }
  return search.found;
}

// Does what a user does in the chooser, from a thread of its own while the
// window's thread waits in the dialog: types `typed` into the name box and
// presses the button, or cancels when there is nothing to type.
std::thread AnswerChooser(HWND owner, std::wstring typed, bool& answered) {
  answered = false;
  // The owner and the text are copied into the thread, but `answered` is held by reference and
  // must outlive it. It has no lock, so the caller may read it only after joining.
  return std::thread([owner, typed, &answered] {
    const HWND dialog = WaitForChooser(owner);
    if (dialog == nullptr) return;
    if (!typed.empty()) {
      // The name box: edt1 in Wine's dialog, cmb13 in Windows' own.
      HWND name = ::GetDlgItem(dialog, edt1);
      if (name == nullptr) name = ::GetDlgItem(dialog, cmb13);
      if (name == nullptr) return;
      ::SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
    }
    // The button press is posted, not sent, so this thread can end without waiting for the dialog
    // to deal with it.
    const int button = typed.empty() ? IDCANCEL : IDOK;
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, button)));
    // Reached only if the dialog came up and, where there was text to type, its name box was
    // found. Otherwise the flag stays false and the test says so.
    answered = true;
  });
}

TEST_F(Window, TheMenuOpensTheFolderPickerWhichStartsInTheFolderChosenLast) {
  ScratchFolder tree;
  tree.File("Music\\Album\\1.mp3");
  tree.File("Music\\Album\\Disc\\2.mp3");
  // The folder dialog is a COM object, so the apartment is entered before the chooser is made and
  // left after it is gone.
  const ComApartment com;
  FolderChooser chooser;
  chooser_ = &chooser;
  bool answered = false;

  // A whole path typed into the name box is the folder built.
  std::thread user = AnswerChooser(form_->Handle(), Wide(tree.root() + "Music\\Album"), answered);
  // The command does not return while the dialog is open, so the thread that answers it has to be
  // started first.
  ClickFolderCommand();
  user.join();
  ASSERT_TRUE(answered) << "the chooser did not open";
  ASSERT_TRUE(Idle());
  EXPECT_EQ(form_->MemoText(), "Disc\r\nAlbum\r\n");
  EXPECT_TRUE(tree.Exists("Music\\Album\\Album.m3u8"));

  // A name alone lies in the folder the chooser starts in: the last one.
  user = AnswerChooser(form_->Handle(), L"Disc", answered);
  ClickFolderCommand();
  user.join();
  ASSERT_TRUE(answered);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(form_->MemoText(), "Disc\r\n");

  user = AnswerChooser(form_->Handle(), L"", answered);
  ClickFolderCommand();
  user.join();
  ASSERT_TRUE(answered);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(form_->MemoText(), "Disc\r\n") << "cancelling changes nothing";
  EXPECT_EQ(folderQuestions_, 3);
  EXPECT_TRUE(errors_.empty());
}

LOGFONTW FontOf(HWND control) {
  // A control that has been given no font answers with null, and the height then stays 0. The
  // scaling test checks for that before it multiplies.
  LOGFONTW font = {};
  const auto handle = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
  if (handle != nullptr) ::GetObjectW(handle, sizeof font, &font);
  return font;
}

TEST_F(Window, AMonitorOfAnotherScaleScalesTheWindowAndItsText) {
  const HWND form = form_->Handle();
  const HWND memo = ::FindWindowExW(form, nullptr, L"EDIT", nullptr);
  const HWND status = ::FindWindowExW(form, nullptr, STATUSCLASSNAMEW, nullptr);
  const LONG base = FontOf(memo).lfHeight;
  ASSERT_NE(base, 0);
  RECT place;
  ::GetWindowRect(form, &place);
  // Up to one and a half times, then double, then back to 96. Sizes are worked out from the first
  // placement each time: a width of 400 becomes 600 at 144 and 800 at 192.
  for (const UINT dpi : {144u, 192u, 96u}) {
    // Where Windows would put it on the other monitor, and at what size.
    const RECT suggested = {place.left + 7, place.top + 5,
                            place.left + 7 + ::MulDiv(place.right - place.left, static_cast<int>(dpi), 96),
                            place.top + 5 + ::MulDiv(place.bottom - place.top, static_cast<int>(dpi), 96)};
    ::SendMessageW(form, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    RECT now;
    ::GetWindowRect(form, &now);
    EXPECT_TRUE(::EqualRect(&now, &suggested)) << dpi;
    // One unit of difference is allowed because font heights are whole numbers and scaling may
    // round.
    EXPECT_NEAR(FontOf(memo).lfHeight, ::MulDiv(base, static_cast<int>(dpi), 96), 1) << dpi;
    EXPECT_EQ(FontOf(status).lfHeight, FontOf(memo).lfHeight) << dpi;
    RECT client, area, line;
    ::GetClientRect(form, &client);
    ::GetWindowRect(memo, &area);
    ::GetWindowRect(status, &line);
    EXPECT_EQ(area.right - area.left, client.right) << dpi;
    EXPECT_EQ(area.bottom, line.top) << dpi << ": the text area still ends where the status line begins";
  }
  // Back at the first scale the height must match exactly, so rounding may not add up over several
  // changes of monitor.
  EXPECT_EQ(FontOf(memo).lfHeight, base);
}

TEST_F(Window, ShowsTheProgramsIcon) {
  const HWND form = form_->Handle();
  // The stock icon is shared, so loading it gives the same handle each time and comparing handles
  // is enough to tell it from the program's own.
  const HICON generic = ::LoadIconW(nullptr, IDI_APPLICATION);
  for (const int which : {GCLP_HICON, GCLP_HICONSM}) {
    const auto icon = reinterpret_cast<HICON>(::GetClassLongPtrW(form, which));
    EXPECT_NE(icon, nullptr) << which;
    EXPECT_NE(icon, generic) << which;
  }
}

}  // namespace
}  // namespace rivulist
