/*
 * Checks the two text helpers behind the error dialog: one composes the message body with a given
 * line end, the other cuts a program path down to a bare title.
 */
#include "shell/ErrorDialog.h"

#include <gtest/gtest.h>

#include <string>

namespace rivulist {
namespace {

TEST(ErrorDialog, TextAddsAFullStopOnlyWhenMissing) {
  EXPECT_EQ(ErrorDialogText("Stream write error", "\n"),
            "Stream write error.\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.");
  EXPECT_EQ(ErrorDialogText("Done.", "\r\n"),
            "Done.\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Cancel to kill the program.");
}

TEST(ErrorDialog, TitleIsTheProgramNameAlone) {
  // Both separators occur here; the last row has a dot in a folder's name, which must not pass for
  // an extension.
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/rivulist", "rivulist"}, {"C:\\Tools\\Rivulist.exe", "Rivulist"}, {"build/rivulist", "rivulist"},
      {"rivulist", "rivulist"},          {"/opt/my.tools/rivulist", "rivulist"},
  };
  for (const auto& [path, title] : cases) EXPECT_EQ(ErrorDialogTitle(path), title) << path;
}

}  // namespace
}  // namespace rivulist
