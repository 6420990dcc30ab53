#include "shell/qt/RivulistMain.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "shell/ActionStatus.h"
#include "shell/ErrorDialog.h"

namespace rivulist {

namespace {

// Often enough to see it move, rarely enough that painting it costs nothing.
constexpr int kProgressIntervalMs = 100;

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void EndProgramNow(int status) {
  // "Kill the program": no clean-up that could fail or hang after an error
  // the user chose not to ignore; only what was printed is flushed.
  std::fflush(nullptr);
  std::_Exit(status);
}

std::vector<std::string> DroppedPaths(const QMimeData& data) {
  std::vector<std::string> paths;
  for (const QUrl& url : data.urls()) {
    // file://otherhost/x names a path on another machine; as a local path
    // it would read as /x.
    if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost"))) continue;
    // Decoded from the encoded form so a name that is not UTF-8 keeps its
    // bytes instead of turning into replacement characters.
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!path.isEmpty()) paths.emplace_back(path.constData(), path.size());
  }
  return paths;
}

TForm1::TForm1(FileSystem& fileSystem, Dialogs dialogs, TEndProgram endProgram)
    : dialogs_(std::move(dialogs)), endProgram_(std::move(endProgram)), action_(fileSystem, kByteOrderMarkByDefault) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Rivulist"));
  // A raster copy of the installed icon: Qt draws an SVG only with a plugin
  // that a bare Qt installation lacks.
  setWindowIcon(QIcon(QStringLiteral(":/rivulist/rivulist.png")));
  move(388, 324);
  resize(397, 303);
  setAcceptDrops(true);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Both bars are asked for, but wrapped lines never need the horizontal one.
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Drops on the text area arrive at its viewport, which would otherwise
  // take them as text to insert.
  Memo1->viewport()->installEventFilter(this);
  setCentralWidget(Memo1);
  Memo1->setFocus();

  MainMenu1 = menuBar();
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  MenuItem1 = MainMenu1->addMenu(QStringLiteral("ファイル(&F)"));
  MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
  MenuItem2 = MenuItem1->addAction(QStringLiteral("フォルダ選択(&O)"));
  MenuItem2->setObjectName(QStringLiteral("MenuItem2"));
  connect(MenuItem2, &QAction::triggered, this, [this] { MenuItem2Click(); });

  SelectDirectoryDialog1 = new TSelectDirectoryDialog(dialogs_.chooseFolder, this);
  SelectDirectoryDialog1->setObjectName(QStringLiteral("SelectDirectoryDialog1"));

  StatusBar1 = statusBar();
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(kProgressIntervalMs);
  connect(progressTimer_, &QTimer::timeout, this, [this] { ShowProgress(); });
}

TForm1::~TForm1() {
  // Ending the program during an action waits here for it, the window
  // already gone, so every playlist is either in place whole or untouched.
  if (Busy()) NoteErrorAfterClose(action_.Take());
}

void TForm1::FormCreate(const std::optional<std::string>& commandLineError) {
  if (commandLineError) ShowError(*commandLineError, nullptr);
}

void TForm1::MenuItem2Click() {
  if (Busy() || !SelectDirectoryDialog1->Execute(this)) return;
  const QByteArray folder = QFile::encodeName(SelectDirectoryDialog1->FileName());
  RunAndShow({std::string(folder.constData(), folder.size())});
}

void TForm1::FormDropFiles(const std::vector<std::string>& fileNames) { RunAndShow(fileNames); }

void TForm1::RunAndShow(const std::vector<std::string>& paths) {
  // The action's thread only wakes this one, which reads the result.
  const auto ended = [this] {
    QMetaObject::invokeMethod(
        this, [this] { ActionEnded(); }, Qt::QueuedConnection);
  };
  if (!action_.Start(paths, "\n", ended)) return;
  MenuItem2->setEnabled(false);
  ShowProgress();
  progressTimer_->start();
}

void TForm1::ShowProgress() { StatusBar1->showMessage(FromUtf8(RunningStatus(action_.Progress()))); }

void TForm1::ActionEnded() {
  const ActionResult result = action_.Take();
  progressTimer_->stop();
  MenuItem2->setEnabled(true);
  StatusBar1->showMessage(FromUtf8(EndedStatus(result)));
  if (std::exchange(closed_, false)) {
    NoteErrorAfterClose(result);
    return;
  }
  if (!result.text) {
    // The text stays as it was: it still lists what the last completed
    // action wrote.
    ShowError(result.error, this);
    return;
  }
  Memo1->setPlainText(FromUtf8(*result.text));
}

void TForm1::closeEvent(QCloseEvent* event) {
  // The window goes at once; the action goes on unseen until it ends (see
  // the destructor), since the builder cannot stop halfway.
  if (Busy()) closed_ = true;
  QMainWindow::closeEvent(event);
}

void TForm1::NoteErrorAfterClose(const ActionResult& result) {
  // The user has left: no window to show a dialog over, and nothing left to
  // go on with. The message is still kept where a terminal shows it.
  if (!result.text) std::fprintf(stderr, "rivulist: %s\n", result.error.c_str());
}

void TForm1::ShowError(const std::string& message, QWidget* owner) {
  const QString title = QString::fromStdString(ErrorDialogTitle(QCoreApplication::applicationFilePath().toStdString()));
  const QString text = QString::fromStdString(ErrorDialogText(message, "\n"));
  if (!dialogs_.reportError(owner, title, text)) endProgram_(kExitAfterError);
}

bool TForm1::HandleDrag(QDropEvent& event) {
  if (!event.mimeData()->hasUrls()) return false;
  // One action at a time; the cursor shows the drop would not be taken.
  if (Busy()) {
    event.ignore();
    return true;
  }
  // Only ever take a copy or a link: a file manager that sees a move
  // accepted deletes what was dragged.
  if (event.possibleActions() & Qt::CopyAction) {
    event.setDropAction(Qt::CopyAction);
  } else if (event.possibleActions() & Qt::LinkAction) {
    event.setDropAction(Qt::LinkAction);
  } else {
    event.ignore();
    return true;
  }
  event.accept();
  if (event.type() == QEvent::Drop) FormDropFiles(DroppedPaths(*event.mimeData()));
  return true;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (!HandleDrag(*event)) QMainWindow::dragEnterEvent(event);
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  if (!HandleDrag(*event)) QMainWindow::dragMoveEvent(event);
}

void TForm1::dropEvent(QDropEvent* event) {
  if (!HandleDrag(*event)) QMainWindow::dropEvent(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      if (HandleDrag(*static_cast<QDropEvent*>(event))) return true;
      break;
    default: break;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace rivulist
