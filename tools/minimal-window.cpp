/*
 * The floor under the program's start-up and idle memory on this machine:
 * a plain Qt widgets program showing one main window with a toolbar, a
 * menu bar and a central widget, nothing else. Measure it with the same
 * tools as the program (startup-time, idle-memory).
 *
 *   c++ -std=c++20 -O2 -fPIC -o /tmp/minimal-window tools/minimal-window.cpp \
 *       $(pkg-config --cflags --libs Qt6Widgets)
 */
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QToolBar>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Untitled"));
    QToolBar* bar = window.addToolBar(QStringLiteral("Tools"));
    for (const char* name : {"Pencil", "Brush", "Eraser", "Fill", "Text"})
        bar->addAction(QString::fromLatin1(name));
    window.menuBar()->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("New"));
    auto* canvas = new QWidget;
    canvas->setAutoFillBackground(true);
    window.setCentralWidget(canvas);
    window.resize(900, 700);
    window.show();
    return app.exec();
}
