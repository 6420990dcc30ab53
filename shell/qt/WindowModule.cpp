#include "shell/qt/WindowModule.h"

#include <QApplication>

#include "shell/qt/Display.h"
#include "shell/qt/RivulistMain.h"

extern "C" __attribute__((visibility("default"))) int RivulistRunWindow(int argc, char** argv,
                                                                        rivulist::FileSystem& fileSystem,
                                                                        const rivulist::ProgramOutcome& outcome,
                                                                        rivulist::Console& console) {
  if (!rivulist::DisplayAvailable()) return rivulist::WindowUnavailable(outcome, console);
  QApplication application(argc, argv);
  // Wayland gives a window its icon and its place in the dock through the
  // desktop entry of this name.
  QGuiApplication::setDesktopFileName(QStringLiteral("rivulist"));
  rivulist::TForm1 form(fileSystem, {});
  form.FormCreate(outcome.failure);
  form.show();
  return application.exec();
}
