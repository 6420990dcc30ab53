#include "shell/qt/RivulistMain.h"

#include <QAction>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "shell/Action.h"
#include "shell/ErrorDialog.h"

namespace rivulist {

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

TForm1::TForm1(FileSystem& fileSystem, TFolderAsker& folderAsker, TErrorDialog& errorDialog, TEndProgram endProgram)
    : fileSystem_(fileSystem), errorDialog_(errorDialog), endProgram_(std::move(endProgram)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Rivulist"));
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

  SelectDirectoryDialog1 = new TSelectDirectoryDialog(folderAsker, this);
  SelectDirectoryDialog1->setObjectName(QStringLiteral("SelectDirectoryDialog1"));
}

void TForm1::FormCreate(const std::optional<std::string>& commandLineError) {
  if (commandLineError) ReportError(*commandLineError, nullptr);
}

void TForm1::MenuItem2Click() {
  if (!SelectDirectoryDialog1->Execute(this)) return;
  const QByteArray folder = QFile::encodeName(SelectDirectoryDialog1->FileName());
  RunAndShow({std::string(folder.constData(), folder.size())});
}

void TForm1::FormDropFiles(const std::vector<std::string>& fileNames) { RunAndShow(fileNames); }

void TForm1::RunAndShow(const std::vector<std::string>& paths) {
  std::string text;
  try {
    text = RunWindowAction(fileSystem_, paths, "\n");
  } catch (const std::exception& error) {
    // The text stays as it was: it still lists what the last completed
    // action wrote.
    ReportError(error.what(), this);
    return;
  }
  Memo1->setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void TForm1::ReportError(const std::string& message, QWidget* owner) {
  const QString title =
      QString::fromStdString(ErrorDialogTitle(QCoreApplication::applicationFilePath().toStdString()));
  const QString text = QString::fromStdString(ErrorDialogText(message, "\n"));
  if (!errorDialog_.Execute(owner, title, text)) endProgram_(kExitAfterError);
}

bool TForm1::HandleDrag(QDropEvent& event) {
  if (!event.mimeData()->hasUrls()) return false;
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
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace rivulist
