// Two jobs of another program on the display's clipboard.
//
//   velumo_clipboard_probe FILE
// writes the picture that the clipboard holds to a PNG file, as another
// program pasting it would read it. Exit code 1: the clipboard held no
// picture; 2: no file name was given; 3: the file could not be written.
//
//   velumo_clipboard_probe --offer
// holds the clipboard and offers what each line of its standard input asks
// for: "text" (a line of plain text), "png" (a small picture as PNG bytes
// only); "quit" or the end of input ends it, and so does a minute and a
// half without an end. It answers each line with "offered WHAT".
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {
int offer(QGuiApplication& app)
{
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, int(n));
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line == "text") {
                QGuiApplication::clipboard()->setText(QStringLiteral("a line of plain text"));
            } else if (line == "png") {
                QImage picture(8, 8, QImage::Format_RGB32);
                picture.fill(Qt::red);
                QByteArray bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                picture.save(&buffer, "PNG");
                auto* data = new QMimeData;
                data->setData(QStringLiteral("image/png"), bytes);
                QGuiApplication::clipboard()->setMimeData(data);
            } else if (line == "quit") {
                app.quit();
                return;
            } else {
                continue;
            }
            std::printf("offered %s\n", line.constData());
            std::fflush(stdout);
        }
    });
    QTimer::singleShot(90000, &app, &QGuiApplication::quit);
    return app.exec();
}
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() < 2)
        return 2;
    if (arguments.at(1) == QLatin1String("--offer"))
        return offer(app);
    const QImage picture = QGuiApplication::clipboard()->image();
    if (picture.isNull())
        return 1;
    return picture.save(arguments.at(1), "PNG") ? 0 : 3;
}
