// Drives the window as a user would, under the offscreen platform: real
// drop events, the menu command, and the dialogs answered through their
// seams instead of opening them.
#include "shell/qt/RivulistMain.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"
#include "tests/ForwardingFileSystem.h"
#include "tests/TempFolder.h"

using rivulist::testing::TempFolder;

namespace rivulist {
namespace {

// Decodes bytes as UTF-8 for comparing with window text. A byte sequence that is not UTF-8 turns
// into U+FFFD here, so a path with such bytes has to go through FileUrl instead. The length is
// passed along, so the string does not have to end at a zero byte.
QString Q(const std::string& bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

// A file URL for raw path bytes, so names that are not UTF-8 survive.
QUrl FileUrl(const std::string& path) {
  return QUrl::fromEncoded("file://" +
                           QByteArray(path.data(), static_cast<qsizetype>(path.size())).toPercentEncoding("/"));
}

// One recorded call of the folder chooser, with the arguments the form passed.
struct FolderQuestion {
  QWidget* owner;
  QString title;
  QString initialFolder;
};

// Stands in for the folder chooser. Each call is recorded and then answered with the next entry of
// the script, so a test can check both what was asked and what followed from the answer.
class AnsweringAsker {
 public:
  std::deque<QString> answers;
  std::vector<FolderQuestion> questions;
  QString AskFolder(QWidget* owner, const QString& title, const QString& initialFolder) {
    // Recorded before the script is looked at, so a question without an answer still counts.
    questions.push_back({owner, title, initialFolder});
    // A script that has run out answers with an empty string, which the form takes as a cancelled
    // chooser. Tests use this when they care about the question alone.
    if (answers.empty()) return {};
    const QString answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

struct ShownError {
  QWidget* owner;
  QString title;
  QString text;
};

// Stands in for the error dialog. It keeps what would have been shown and gives the same reply to
// each call until a test changes pressOk: true is the OK button, false is Cancel.
class AnsweringErrorDialog {
 public:
  bool pressOk = true;
  std::vector<ShownError> shown;
  bool Execute(QWidget* owner, const QString& title, const QString& text) {
    shown.push_back({owner, title, text});
    return pressOk;
  }
};

using rivulist::testing::GatedFileSystem;

// The window with everything outside it answered by the test.
struct Window {
  // A file system passed in is borrowed and must outlive this object. The native one is made in
  // either case, and since it is declared before the reference, it already exists when the
  // reference may be bound to it.
  explicit Window(FileSystem* slow = nullptr) : fileSystem(slow != nullptr ? *slow : *native) {}

  std::unique_ptr<FileSystem> native = MakeNativeFileSystem();
  FileSystem& fileSystem;
  AnsweringAsker asker;
  AnsweringErrorDialog errorDialog;
  // Statuses the form wanted to end the program with. Collecting them keeps the test process alive
  // and lets a test tell "never asked to end" (empty) from "ended with 1".
  QList<int> endedWith;
  // Declared last so that it is destroyed first: its callbacks reach into asker, errorDialog and
  // endedWith, and an action still running uses the file system until the form's destructor has
  // waited for it.
  TForm1 form{fileSystem,
              {[this](QWidget* owner, const QString& title, const QString& initialFolder) {
                 return asker.AskFolder(owner, title, initialFolder);
               },
               [this](QWidget* owner, const QString& title, const QString& text) {
                 return errorDialog.Execute(owner, title, text);
               }},
              [this](int status) { endedWith.push_back(status); }};

  QString Text() const { return form.Memo1->toPlainText(); }
  QString Status() const { return form.StatusBar1->currentMessage(); }
  // Serves the window's events until its action has ended and shown its
  // result; false if it never does.
  bool Idle() {
    // The wait has to process events rather than block, because the end of an action is handled on
    // this thread. It returns at once when nothing runs, so it may also follow a drop that was
    // refused. The limit is 30 seconds.
    return QTest::qWaitFor([this] { return !form.Busy(); }, 30000);
  }
};

// Every entry of a folder, hidden ones too: what a stopped write would leave.
QStringList Entries(const TempFolder& folder, const std::string& relative) {
  QStringList names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path() / relative))
    names << Q(entry.path().filename().string());
  // The directory iterator promises no order, so the names are sorted before they are compared
  // with a fixed list.
  names.sort();
  return names;
}

// Sends a drag over `target` and drops it there, as the window system does.
// Returns the action the drop was accepted with (IgnoreAction if refused).
Qt::DropAction Drop(QWidget* target, const QList<QUrl>& urls,
                    Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // The events hold just a pointer to this object. It can live on the stack because sendEvent
  // returns after the handler has finished, so the form must take the paths out during the event.
  QMimeData data;
  data.setUrls(urls);
  const QPointF where(10, 10);
  QDragEnterEvent enter(where.toPoint(), offered, &data, Qt::LeftButton, modifiers);
  QCoreApplication::sendEvent(target, &enter);
  // A widget that refuses the drag as it enters gets no drop, so none is sent here either.
  if (!enter.isAccepted()) return Qt::IgnoreAction;
  QDropEvent drop(where, offered, &data, Qt::LeftButton, modifiers);
  QCoreApplication::sendEvent(target, &drop);
  // Read after the handler has run, so it shows the action the form settled on, which may differ
  // from the one the modifiers asked for.
  return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

// The text area is a scroll area, whose viewport is the child that lies under the pointer in a
// real drag. Any name other than the first two, such as "memo", gives the outer widget.
QWidget* DropTarget(Window& window, const QString& name) {
  if (name == "window") return &window.form;
  if (name == "text area") return window.form.Memo1->viewport();
  return window.form.Memo1;
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table, and the slot of
// the same name without the ending runs once for each row. The class has no fields, so tests and
// rows pass nothing on to one another.
class RivulistMainTest : public QObject {
  Q_OBJECT

 private slots:
  void windowShowsTheProgramsIcon() {
    Window window;
    QVERIFY(!window.form.windowIcon().isNull());
    // An icon naming an image that cannot be loaded is still not null, so a pixmap has to be drawn
    // from it to show that the image is there.
    QVERIFY(!window.form.windowIcon().pixmap(32, 32).isNull());
  }

  // The status line counts as the terminal's summary does: an unchanged
  // rerun writes nothing, and a changed playlist is written.
  void statusLineCountsAsTheCommandLineDoes() {
    TempFolder tree;
    // Music holds no track of its own, so three albums give three playlists but four visited
    // folders: Music, A, B and C.
    for (const char* album : {"Music/A/1.mp3", "Music/B/1.mp3", "Music/C/1.mp3"}) tree.File(album);
    Window window;
    const auto drop = [&] {
      return Drop(&window.form, {FileUrl(tree.root() + "Music")}) == Qt::CopyAction && window.Idle();
    };
    QVERIFY(drop());
    // What follows "in " differs from run to run, so the comparison stops there.
    QVERIFY2(window.Status().startsWith("Wrote 3 playlists, 0 unchanged, 4 folders visited in "),
             qPrintable(window.Status()));
    QVERIFY(drop());
    QVERIFY2(window.Status().startsWith("Wrote 0 playlists, 3 unchanged, 4 folders visited in "),
             qPrintable(window.Status()));
    // A second track changes B's list alone, so one playlist is written and two stay as they are.
    // The count of one also shows the singular wording.
    tree.File("Music/B/2.mp3");
    QVERIFY(drop());
    QVERIFY2(window.Status().startsWith("Wrote 1 playlist, 2 unchanged, 4 folders visited in "),
             qPrintable(window.Status()));
    QCOMPARE(window.Text().count('\n'), 3);  // unchanged ones are listed too, as ever
  }

  void menuCommandBuildsTheChosenFolderAndRemembersIt() {
    TempFolder tree;
    tree.File("Music/アーティスト/Album/01 Intro.mp3");
    tree.File("Music/top.mp3");
    tree.Folder("Empty");
    Window window;
    // The empty string in the middle is a cancelled chooser. There are three answers for four
    // triggers, so the last one is cancelled too.
    window.asker.answers = {Q(tree.root() + "Music"), QString(), Q(tree.root() + "Empty")};

    window.form.MenuItem2->trigger();
    QVERIFY(window.Idle());
    // A folder is listed by its path below the chosen one, and the chosen folder by its own name,
    // after its subfolders.
    QCOMPARE(window.Text(), QString("アーティスト/Album\nMusic\n"));
    // Playlists all go into the chosen folder, so the path "アーティスト/Album" is flattened with '_'
    // into one file name. The lines inside keep the real path.
    QCOMPARE(Q(tree.Read("Music/アーティスト_Album.m3u8")), QString("アーティスト/Album/01 Intro.mp3\r\n"));
    QCOMPARE(Q(tree.Read("Music/Music.m3u8")), QString("top.mp3\r\n"));

    window.form.MenuItem2->trigger();  // cancelled
    QVERIFY(window.Idle());
    QCOMPARE(window.Text(), QString("アーティスト/Album\nMusic\n"));

    window.form.MenuItem2->trigger();  // a folder without tracks
    QVERIFY(window.Idle());
    // Unlike the cancel before it, this action did run: it replaced the earlier log, and a folder
    // without tracks adds no line.
    QCOMPARE(window.Text(), QString());
    QVERIFY(tree.Playlists().empty());

    // Triggered just to see which folder the chooser would start in. The script is empty by now,
    // so no action starts and there is nothing to wait for.
    window.form.MenuItem2->trigger();
    const std::vector<FolderQuestion>& asked = window.asker.questions;
    QCOMPARE(asked.size(), std::size_t{4});
    for (const FolderQuestion& question : asked) {
      QCOMPARE(question.owner, &window.form);
      QCOMPARE(question.title, QString("Select Directory"));
    }
    QCOMPARE(asked[0].initialFolder, QString());
    QCOMPARE(asked[1].initialFolder, Q(tree.root() + "Music"));
    QCOMPARE(asked[2].initialFolder, Q(tree.root() + "Music"));  // the cancel changed nothing
    QCOMPARE(asked[3].initialFolder, Q(tree.root() + "Empty"));
    QVERIFY(window.endedWith.empty());
    QVERIFY(window.errorDialog.shown.empty());
  }

  void altFThenOOpensTheChooser() {
    Window window;
    window.form.show();
    // Keyboard shortcuts are matched against the active window, so a key sent before activation
    // could be lost.
    QVERIFY(QTest::qWaitForWindowActive(&window.form));
    QTest::keyClick(&window.form, Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(window.form.MenuItem1->isVisible());
    // The open menu takes the keyboard, so the second key goes to the menu and not to the window.
    QTest::keyClick(window.form.MenuItem1, Qt::Key_O);
    QTRY_COMPARE(window.asker.questions.size(), std::size_t{1});
  }

  // Each row names the widget that gets the drop, the items dropped and the log expected
  // afterwards. B has no track of its own, just one in B/sub, so dropping B logs "sub", the path
  // below B.
  void dropBuildsEveryDroppedFolderInOrder_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>(
        "dropped");  // relative to the tree; "http:" ones and "//" ones (on another host) are not local
    QTest::addColumn<QString>("text");
    QTest::newRow("three folders on the window") << "window" << QStringList{"A", "B", "C"} << "A\nsub\nC\n";
    QTest::newRow("three folders on the text area") << "text area" << QStringList{"A", "B", "C"} << "A\nsub\nC\n";
    QTest::newRow("sent to the text area itself") << "memo" << QStringList{"C", "A"} << "C\nA\n";
    // Only A and C are folders on this machine. "//B" becomes a URL with another host but the path
    // of the real B, so ignoring the host would show up as an extra "sub" line.
    QTest::newRow("files and other items between")
        << "text area" << QStringList{"a.mp3", "A", "missing", "http://example.org/B", "//B", "C"} << "A\nC\n";
    // Repeats are not merged: the folder is built and logged once for each time it was dropped.
    QTest::newRow("the same folder twice") << "window" << QStringList{"C", "C"} << "C\nC\n";
    QTest::newRow("files only") << "text area" << QStringList{"a.mp3", "A/x.mp3"} << "";
    QTest::newRow("only items that are not local") << "window" << QStringList{"http://example.org/A"} << "";
  }
  void dropBuildsEveryDroppedFolderInOrder() {
    QFETCH(QString, target);
    QFETCH(QStringList, dropped);
    QFETCH(QString, text);
    TempFolder tree;
    tree.File("a.mp3");
    tree.File("A/x.mp3");
    tree.File("B/sub/y.mp3");
    tree.File("C/z.mp3");
    Window window;
    // Old text in the log lets the rows with nothing to build show that even they start a new,
    // empty log.
    window.form.Memo1->setPlainText("from an earlier action\n");
    QList<QUrl> urls;
    for (const QString& item : dropped) {
      if (item.startsWith("http:"))
        urls << QUrl(item);
      else if (item.startsWith("//"))
        urls << QUrl("file://otherhost" + Q(tree.root()) + item.mid(2));
      else
        urls << FileUrl(tree.root() + item.toStdString());
    }

    // Holds for each row, also those where no item leads to a folder: the drop is accepted and the
    // log ends up empty.
    QCOMPARE(Drop(DropTarget(window, target), urls), Qt::CopyAction);
    QVERIFY(window.Idle());
    QCOMPARE(window.Text(), text);
    if (dropped.contains("A")) QCOMPARE(tree.Read("A/A.m3u8"), std::string("x.mp3\r\n"));
    if (!dropped.contains("B")) QVERIFY(!tree.Exists("B/sub.m3u8"));
    QVERIFY(tree.Playlists().empty());
    QVERIFY(window.errorDialog.shown.empty());
  }

  // A drag source may delete its files after a drop that was taken as a move, so the form must
  // answer with a copy or a link, or refuse. Reading playlists out of a folder must not cost the
  // user the folder.
  void dropIsNeverTakenAsAMove_data() {
    QTest::addColumn<int>("offered");
    QTest::addColumn<int>("modifiers");  // Shift asks for a move
    QTest::addColumn<int>("taken");
    QTest::newRow("copy offered") << int(Qt::CopyAction | Qt::MoveAction) << int(Qt::NoModifier) << int(Qt::CopyAction);
    QTest::newRow("move asked for, copy offered")
        << int(Qt::CopyAction | Qt::MoveAction) << int(Qt::ShiftModifier) << int(Qt::CopyAction);
    QTest::newRow("move asked for, link offered")
        << int(Qt::MoveAction | Qt::LinkAction) << int(Qt::ShiftModifier) << int(Qt::LinkAction);
    // With neither copy nor link on offer the drag is refused on entering, so no build starts.
    QTest::newRow("only a move offered") << int(Qt::MoveAction) << int(Qt::ShiftModifier) << int(Qt::IgnoreAction);
  }
  void dropIsNeverTakenAsAMove() {
    QFETCH(int, offered);
    QFETCH(int, modifiers);
    QFETCH(int, taken);
    TempFolder tree;
    tree.File("A/x.mp3");
    Window window;
    const Qt::DropAction action =
        Drop(&window.form, {FileUrl(tree.root() + "A")}, Qt::DropActions(offered), Qt::KeyboardModifiers(modifiers));
    QVERIFY(window.Idle());
    QCOMPARE(int(action), taken);
    // The playlist exists exactly when the drop was accepted, so a refusal also means that nothing
    // was built.
    QCOMPARE(tree.Exists("A/A.m3u8"), taken != Qt::IgnoreAction);
  }

  void textDropsStayWithTheTextArea() {
    Window window;
    QMimeData data;
    data.setText("typed words");
    // Sent by hand because Drop carries URLs, and this drag must have plain text and no URL. It
    // goes to the viewport, where the form also handles folder drops and must let other kinds
    // through.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.form.Memo1->viewport(), &enter);
    QVERIFY(enter.isAccepted());  // the editable text area takes it, as any editor would
    QCOMPARE(window.asker.questions.size(), std::size_t{0});
  }

  // Checks DroppedPaths alone, without a window. The expected paths are raw bytes, since a QString
  // could not hold a name that is not UTF-8 without changing it.
  void droppedPathsKeepTheirBytes_data() {
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QByteArrayList>("paths");
    // "/b" before "/a c" shows that the order of the drop is kept and not sorted.
    QTest::newRow("plain and in order") << QList<QUrl>{QUrl("file:///b"), QUrl("file:///a%20c")}
                                        << QByteArrayList{"/b", "/a c"};
    QTest::newRow("UTF-8 name") << QList<QUrl>{QUrl("file:///M%C3%BAsica")} << QByteArrayList{"/M\xC3\xBAsica"};
    QTest::newRow("name that is not UTF-8")
        << QList<QUrl>{QUrl::fromEncoded("file:///caf%E9")} << QByteArrayList{"/caf\xE9"};
    // "localhost" names this machine, so it counts as local, while the named host in the next row
    // does not.
    QTest::newRow("localhost") << QList<QUrl>{QUrl("file://localhost/x")} << QByteArrayList{"/x"};
    QTest::newRow("other host and other schemes")
        << QList<QUrl>{QUrl("file://nas/x"), QUrl("smb://nas/x"), QUrl("https://a/b")} << QByteArrayList{};
  }
  void droppedPathsKeepTheirBytes() {
    QFETCH(QList<QUrl>, urls);
    QFETCH(QByteArrayList, paths);
    QMimeData data;
    data.setUrls(urls);
    std::vector<std::string> expected;
    for (const QByteArray& path : paths) expected.push_back(path.toStdString());
    QCOMPARE(DroppedPaths(data), expected);
  }

  void droppedFolderWhoseNameIsNotUtf8IsBuilt() {
    TempFolder tree;
    tree.File("caf\xE9/x.mp3");
    Window window;
    QCOMPARE(Drop(&window.form, {FileUrl(tree.root() + "caf\xE9")}), Qt::CopyAction);
    QVERIFY(window.Idle());
    QCOMPARE(tree.Read("caf\xE9/caf\xE9.m3u8"), std::string("x.mp3\r\n"));
    // Only the display loses the byte: the log shows U+FFFD, while the playlist's name on disk,
    // checked just above, still has \xE9.
    QCOMPARE(window.Text(), QString("caf\uFFFD\n"));
  }

  void windowSkipsTrackNamesOf255Bytes() {
    TempFolder tree;
    // The names sit on either side of the window's limit: 250 + 4 = 254 bytes is listed, 251 + 4 =
    // 255 bytes is left out without an error.
    const std::string listed = std::string(250, 'a') + ".mp3", skipped = std::string(251, 'b') + ".mp3";
    tree.File("A/" + listed);
    tree.File("A/" + skipped);
    Window window;
    Drop(&window.form, {FileUrl(tree.root() + "A")});
    QVERIFY(window.Idle());
    QCOMPARE(tree.Read("A/A.m3u8"), listed + "\r\n");
  }

  void failedActionKeepsTheLogAndAsksTheUser_data() {
    QTest::addColumn<bool>("fromMenu");
    QTest::addColumn<bool>("pressOk");
    QTest::newRow("drop, OK") << false << true;
    QTest::newRow("drop, Cancel") << false << false;
    QTest::newRow("menu, OK") << true << true;
    QTest::newRow("menu, Cancel") << true << false;
  }
  // The subfolder's playlist succeeds, then the root's own fails, so the action stops halfway.
  // Both buttons leave the same files and log behind; they differ in whether the program is asked
  // to end.
  void failedActionKeepsTheLogAndAsksTheUser() {
    QFETCH(bool, fromMenu);
    QFETCH(bool, pressOk);
    TempFolder tree;
    tree.File("Music/A/a.mp3");
    tree.File("Music/top.mp3");
    tree.Folder("Music/Music.m3u8");  // blocks the root's own playlist, written last
    tree.File("Other/o.mp3");
    Window window;
    window.errorDialog.pressOk = pressOk;
    window.form.Memo1->setPlainText("from an earlier action\n");

    if (fromMenu) {
      window.asker.answers = {Q(tree.root() + "Music")};
      window.form.MenuItem2->trigger();
    } else {
      Drop(&window.form, {FileUrl(tree.root() + "Music"), FileUrl(tree.root() + "Other")});
    }
    QVERIFY(window.Idle());

    QCOMPARE(window.errorDialog.shown.size(), std::size_t{1});
    const ShownError& shown = window.errorDialog.shown[0];
    QCOMPARE(shown.owner, &window.form);
    // The title is the program's file name without its last suffix, so here it is the test's own
    // name and is worked out rather than written down.
    QCOMPARE(shown.title, QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    // The line the standard error would show, the reason included.
    QCOMPARE(shown.text, "Unable to create file \"" + Q(tree.root()) +
                             "Music/Music.m3u8\": Not a regular file.\n\nPress OK to ignore and risk data corruption.\n"
                             "Press Cancel to kill the program.");
    // A failed action puts nothing in the log, not even the line for A, whose playlist was
    // written.
    QCOMPARE(window.Text(), QString("from an earlier action\n"));
    // The three folders are Music, Music/A and the folder named Music.m3u8, which is visited like
    // any other. Other is not among them, since the action stopped before it.
    QVERIFY2(window.Status().startsWith("Stopped. Wrote 1 playlist, 0 unchanged, 3 folders visited in "),
             qPrintable(window.Status()));
    QVERIFY(tree.Exists("Music/A.m3u8"));       // written before the error, and it stays
    QVERIFY(!tree.Exists("Other/Other.m3u8"));  // later dropped folders are not built
    // OK asks for no ending. Cancel hands over status 1 once, and the callback here just records
    // it.
    QCOMPARE(window.endedWith, pressOk ? QList<int>{} : QList<int>{1});
    if (pressOk) {
      // The window goes on working.
      Drop(&window.form, {FileUrl(tree.root() + "Other")});
      QVERIFY(window.Idle());
      QCOMPARE(window.Text(), QString("Other\n"));
    }
  }

  // Holds an action at a gate halfway through, so what the window does meanwhile can be checked
  // without depending on timing: it stays responsive, shows progress and turns down each further
  // action until the first has ended.
  void windowGoesOnWhileAnActionRunsAndTakesNoOther() {
    TempFolder tree;
    tree.File("Music/A/a.mp3");
    tree.File("Music/A/B/b.mp3");
    tree.File("Music/top.mp3");
    tree.File("Other/o.mp3");
    GatedFileSystem slow;
    slow.Let(1);  // the dropped folder itself; its subfolders wait
    Window window(&slow);
    window.form.Memo1->setPlainText("from an earlier action\n");
    QStringList seen;
    int ticks = 0;
    QTimer ticker;
    // Runs on the window's thread, so it ticks just as long as that thread serves events. It also
    // notes each change of the status line, for the check on progress further down.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      ++ticks;
      if (seen.isEmpty() || seen.last() != window.Status()) seen << window.Status();
    });
    ticker.start(5);

    QCOMPARE(Drop(&window.form, {FileUrl(tree.root() + "Music")}), Qt::CopyAction);
    const QString running = "Visited 1 folder, wrote 0 playlists, 0 unchanged: " + Q(tree.root()) + "Music/";
    QTRY_COMPARE(window.Status(), running);
    // Once something waits at the gate, the action cannot end before Open is called, so the checks
    // that follow cannot race with it.
    QTRY_VERIFY(slow.Waiting() > 0);
    // Taken while the action is held, so the five further ticks must fall within the hold and
    // cannot be left from before it.
    const int ticksWhileHeld = ticks;
    QTRY_VERIFY(ticks >= ticksWhileHeld + 5);  // the window's own thread is free
    QVERIFY(window.form.Busy());

    QVERIFY(!window.form.MenuItem2->isEnabled());
    // A disabled action ignores trigger(), so the chooser is not opened.
    window.form.MenuItem2->trigger();
    QVERIFY(window.asker.questions.empty());
    for (QWidget* target : {static_cast<QWidget*>(&window.form), window.form.Memo1->viewport()})
      QCOMPARE(Drop(target, {FileUrl(tree.root() + "Other")}), Qt::IgnoreAction);
    // Calling the handler directly goes round the refusal of the drag events, so this shows that
    // the form itself also turns folders down while busy.
    window.form.FormDropFiles({tree.root() + "Other"});
    QCOMPARE(window.Text(), QString("from an earlier action\n"));

    slow.Open();
    QVERIFY(window.Idle());
    // Subfolders come before the folder that holds them, down to the deepest, and the dropped
    // folder is last.
    QCOMPARE(window.Text(), QString("A/B\nA\nMusic\n"));
    QVERIFY2(window.Status().startsWith("Wrote 3 playlists, 0 unchanged, 3 folders visited in "),
             qPrintable(window.Status()));
    QVERIFY(seen.contains(running));
    QVERIFY(!tree.Exists("Other/Other.m3u8"));
    QVERIFY(window.errorDialog.shown.empty());

    QVERIFY(window.form.MenuItem2->isEnabled());
    QCOMPARE(Drop(&window.form, {FileUrl(tree.root() + "Other")}), Qt::CopyAction);
    QVERIFY(window.Idle());
    QCOMPARE(window.Text(), QString("Other\n"));
  }

  void closingDuringAnActionEndsTheProgramOnceTheActionHasEnded() {
    TempFolder tree;
    tree.File("Music/A/a.mp3");
    tree.File("Music/top.mp3");
    tree.File("Music/Music.m3u8", "old bytes");
    GatedFileSystem slow;
    slow.Let(1);
    // Held by pointer so that the test can destroy the window in the middle of an action. The
    // gated file system is declared earlier and so outlives it.
    auto window = std::make_unique<Window>(&slow);
    window->form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window->form));

    Drop(&window->form, {FileUrl(tree.root() + "Music")});
    QTRY_VERIFY(slow.Waiting() > 0);
    QVERIFY(window->form.close());  // taken at once: the program's event loop ends
    QVERIFY(!window->form.isVisible());
    QVERIFY(window->form.Busy());
    // The root's playlist is written last, so the old bytes show that the held action has not
    // reached it.
    QCOMPARE(tree.Read("Music/Music.m3u8"), std::string("old bytes"));

    // What the program does next: the window goes, which waits for the action.
    std::thread share([&slow] { slow.Open(); });
    // Blocks this thread until the action has ended. The gate therefore has to be opened from
    // another thread, as a call placed after this line would never be reached.
    window.reset();
    share.join();
    QCOMPARE(tree.Read("Music/Music.m3u8"), std::string("top.mp3\r\n"));
    QCOMPARE(tree.Read("Music/A.m3u8"), std::string("A/a.mp3\r\n"));
    // The exact list of names shows that the old playlist was replaced and no temporary file
    // stayed behind.
    QCOMPARE(Entries(tree, "Music"), (QStringList{"A", "A.m3u8", "Music.m3u8", "top.mp3"}));
  }

  // The action is held before its first step, the window is closed, and then the action runs into
  // its error. With the window gone from the screen, the error must neither open a dialog nor end
  // the program with a status.
  void actionEndingAfterTheCloseShowsNothing() {
    TempFolder tree;
    tree.File("Music/top.mp3");
    tree.Folder("Music/Music.m3u8");  // the action will fail
    GatedFileSystem slow;
    Window window(&slow);
    window.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.form));
    Drop(&window.form, {FileUrl(tree.root() + "Music")});
    QTRY_VERIFY(slow.Waiting() > 0);
    QVERIFY(window.form.close());
    slow.Open();
    QVERIFY(window.Idle());
    QVERIFY(window.errorDialog.shown.empty());
    QVERIFY(window.endedWith.empty());
    QVERIFY(!window.form.isVisible());
  }

  void creationReportsAFailedCommandLineRun_data() {
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("pressOk");
    QTest::addColumn<QList<int>>("endedWith");
    QTest::newRow("run succeeded or no folders") << false << false << QList<int>{};
    QTest::newRow("run failed, OK") << true << true << QList<int>{};
    QTest::newRow("run failed, Cancel") << true << false << QList<int>{1};
  }
  // FormCreate gets the error text of a run made before the window, or nothing. With an error it
  // asks at once, and Cancel leads to status 1 as it does for a failed action.
  void creationReportsAFailedCommandLineRun() {
    QFETCH(bool, failed);
    QFETCH(bool, pressOk);
    QFETCH(QList<int>, endedWith);
    Window window;
    window.errorDialog.pressOk = pressOk;
    window.form.FormCreate(failed ? std::optional<std::string>("Stream write error") : std::nullopt);
    QCOMPARE(window.errorDialog.shown.size(), std::size_t{failed ? 1u : 0u});
    if (failed) {
      QCOMPARE(window.errorDialog.shown[0].owner, static_cast<QWidget*>(nullptr));  // no window behind it
      // The form adds the full stop and the blank line: the text passed in has neither.
      QVERIFY(window.errorDialog.shown[0].text.startsWith("Stream write error.\n\n"));
    }
    QVERIFY(!window.form.isVisible());
    QCOMPARE(window.Text(), QString());
    QCOMPARE(window.endedWith, endedWith);
  }
};

}  // namespace rivulist

// Supplies main with the application object that widgets need. The generated file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(rivulist::RivulistMainTest)
#include "RivulistMain_test.moc"
