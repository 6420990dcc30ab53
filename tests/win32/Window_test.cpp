// The window's handlers driven by its real messages; the dialogs answered by
// the test. Needs a display.
#include "shell/win32/RivulistMain.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/WideText.h"
#include "shell/ErrorDialog.h"
#include "tests/win32/ScratchFolder.h"

namespace rivulist {
namespace {

using testing::ScratchFolder;

// The real file system, noting which paths the window asked about.
class RecordingFileSystem final : public FileSystem {
 public:
  PathStyle Style() const override { return real_->Style(); }
  bool ListFolder(const std::string& folder, FolderListing& listing) override {
    return real_->ListFolder(folder, listing);
  }
  bool IsDirectory(const std::string& path) override {
    asked.push_back(path);
    return real_->IsDirectory(path);
  }
  FolderIdentity IdentityOf(const std::string& folder) override { return real_->IdentityOf(folder); }
  bool Exists(const std::string& path) override { return real_->Exists(path); }
  std::unique_ptr<PlaylistFolder> OpenPlaylistFolder(const std::string& folder, std::string& reason) override {
    return real_->OpenPlaylistFolder(folder, reason);
  }
  std::string ResolvedPath(const std::string& path) override { return real_->ResolvedPath(path); }

  std::vector<std::string> asked;

 private:
  std::unique_ptr<FileSystem> real_ = MakeNativeFileSystem();
};

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = std::make_unique<TForm1>(fileSystem_, TForm1::Dialogs{
                                                      [this](HWND) { return chosen_; },
                                                      [this](HWND, const std::string& message) {
                                                        errors_.push_back(message);
                                                        return goOnAfterError_;
                                                      }});
    ASSERT_TRUE(form_->Create());
  }

  // Drops `paths` the way the shell does: one WM_DROPFILES holding them all.
  void Drop(const std::vector<std::wstring>& paths) {
    std::wstring list;
    for (const std::wstring& path : paths) list.append(path).push_back(L'\0');
    list.push_back(L'\0');
    const HGLOBAL memory = ::GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    ASSERT_NE(memory, nullptr);
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(drop + 1, list.data(), list.size() * sizeof(wchar_t));
    ::GlobalUnlock(memory);
    // The window releases the drop, as it must for the shell's own.
    ::SendMessageW(form_->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
  }

  void ClickFolderCommand() {
    const HMENU file = ::GetSubMenu(::GetMenu(form_->Handle()), 0);
    ::SendMessageW(form_->Handle(), WM_COMMAND, MAKEWPARAM(::GetMenuItemID(file, 0), 0), 0);
  }

  static std::wstring Wide(const std::string& utf8) { return testing::NativePath(utf8).wstring(); }

  RecordingFileSystem fileSystem_;
  std::optional<std::string> chosen_;
  std::vector<std::string> errors_;
  bool goOnAfterError_ = true;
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
  EXPECT_EQ(MenuText(bar, 0), L"\u30D5\u30A1\u30A4\u30EB(&F)");                 // ファイル(&F)
  EXPECT_EQ(MenuText(::GetSubMenu(bar, 0), 0), L"\u30D5\u30A9\u30EB\u30C0\u9078\u629E(&O)");  // フォルダ選択(&O)
  EXPECT_NE(::GetWindowLongPtrW(form, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);

  const HWND memo = ::GetWindow(form, GW_CHILD);
  RECT client, area;
  ::GetClientRect(form, &client);
  ::GetWindowRect(memo, &area);
  EXPECT_EQ(area.right - area.left, client.right);
  EXPECT_EQ(area.bottom - area.top, client.bottom);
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
  for (int i = 0; i < 83; ++i) longName += "\xE6\x9B\xB2";  // with xy.mp3, 255 bytes: too long for the window
  tree.File("A\\Sub\\s.mp3");
  tree.File("A\\a.mp3");
  tree.File("A\\" + longName + "xy.mp3");
  tree.File(japan + "\\b.mp3");
  tree.File("file.mp3");
  Drop({Wide(tree.root() + "A"), Wide(tree.root() + "file.mp3"), Wide(tree.root() + japan),
        Wide(tree.root() + "A") + wchar_t(0xD800)});
  EXPECT_EQ(form_->MemoText(), "Sub\r\nA\r\n" + japan + "\r\n");
  EXPECT_EQ(tree.Read("A\\A.m3u8"), "\xEF\xBB\xBF" "a.mp3\r\n");
  EXPECT_EQ(fileSystem_.asked, (std::vector<std::string>{tree.root() + "A", tree.root() + "file.mp3",
                                                         tree.root() + japan, tree.root() + "A?"}));

  Drop({Wide(tree.root() + "file.mp3")});
  EXPECT_EQ(form_->MemoText(), "") << "a drop that writes nothing empties the text";
}

TEST_F(Window, TheFolderCommandBuildsTheChosenFolder) {
  ScratchFolder tree;
  tree.File("Music\\Album\\1.mp3");
  chosen_ = tree.root() + "Music";
  ClickFolderCommand();
  EXPECT_EQ(form_->MemoText(), "Album\r\n");
  EXPECT_TRUE(tree.Exists("Music\\Album.m3u8"));

  chosen_.reset();
  ClickFolderCommand();
  EXPECT_EQ(form_->MemoText(), "Album\r\n") << "cancelling changes nothing";
}

TEST_F(Window, AnErrorIsReportedAndLeavesTheText) {
  ScratchFolder tree;
  tree.File("Good\\1.mp3");
  tree.File("Bad\\1.mp3");
  tree.Folder("Bad\\Bad.m3u8");
  tree.File("Later\\1.mp3");
  Drop({Wide(tree.root() + "Good")});
  Drop({Wide(tree.root() + "Bad"), Wide(tree.root() + "Later")});
  EXPECT_EQ(errors_, (std::vector<std::string>{"Unable to create file \"" + tree.root() + "Bad\\Bad.m3u8\""}));
  EXPECT_EQ(form_->MemoText(), "Good\r\n");
  EXPECT_FALSE(tree.Exists("Later\\Later.m3u8")) << "later dropped folders are not built";
  EXPECT_TRUE(::IsWindow(form_->Handle())) << "OK goes on with the window";
}

TEST_F(Window, EndingTheProgramFromTheErrorClosesTheWindowWithStatusOne) {
  ScratchFolder tree;
  tree.File("Bad\\1.mp3");
  tree.Folder("Bad\\Bad.m3u8");
  goOnAfterError_ = false;
  chosen_ = tree.str() + "\\Bad";
  ClickFolderCommand();
  EXPECT_EQ(errors_.size(), 1u);
  EXPECT_EQ(form_->Handle(), nullptr);
  EXPECT_EQ(form_->RunEventLoop(), kExitAfterError);
}

}  // namespace
}  // namespace rivulist
