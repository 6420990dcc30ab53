// A stand-in for a file manager: a small window that, when pressed, drags
// the files named on its command line as text/uri-list, so the window gets
// a real drop from another program through the X server.
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {

class DragSource : public QLabel {
 public:
  explicit DragSource(QList<QUrl> urls) : QLabel(QStringLiteral("Drag me")), urls_(std::move(urls)) {
    setAlignment(Qt::AlignCenter);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* data = new QMimeData;
    data->setUrls(urls_);
    // exec() returns once the drop is sent, but the target asks this program
    // for the URLs only afterwards: the drag (on the heap, owned by the
    // label) and the program have to stay until the script ends them.
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
  }

 private:
  QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QList<QUrl> urls;
  for (int i = 1; i < argc; ++i) urls << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
  DragSource source(urls);
  source.setWindowTitle(QStringLiteral("Files"));
  source.setGeometry(40, 40, 200, 120);
  source.show();
  return application.exec();
}
