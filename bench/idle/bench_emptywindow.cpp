// An empty Qt main window with a text browser, the size of the screen's work area (as the
// client's frame opens the first time) or WIDTH x HEIGHT: what any Qt Widgets program holds
// before it does anything of its own.
//   bench_emptywindow [WIDTH HEIGHT]
#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTextBrowser>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QTextBrowser(&window));
    const QStringList args = QApplication::arguments();
    if (args.size() >= 3)
        window.resize(args.at(1).toInt(), args.at(2).toInt());
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.show();
    return QApplication::exec();
}
