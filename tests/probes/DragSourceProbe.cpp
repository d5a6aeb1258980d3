// Hands a picture to another program as a file manager or an image viewer
// would: by a drag through the display's drag and drop (XDND), or by owning
// the clipboard. The end-to-end tests drive its mouse with xdotool.
//
//   velumo_drag_probe drag MIME FILE X Y
//       A small window "Drag Source" at (X, Y). A press and a move in it
//       start a drag that offers FILE's bytes as MIME, or FILE itself when
//       MIME is text/uri-list; it stays to answer the target's request for
//       the data until its standard input closes.
//   velumo_drag_probe clipboard MIME FILE
//       Owns the clipboard with FILE's bytes as MIME until its standard
//       input closes.
//
// It reports on standard output, a line each: "shown X Y W H" once its window
// is on the screen, "action N" whenever the target's answer to the drag
// changes (1: it would copy, 0: it refuses), "dropped N" when the drag ends
// (N the action taken, 0 when nothing was taken), "owned" once it holds the
// clipboard. Exit code 2: wrong arguments; 3: FILE unreadable. It ends by
// itself after five minutes at the latest.
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QByteArray& line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QMimeData* offer(const QString& mime, const QString& file, const QByteArray& bytes)
{
    auto* data = new QMimeData;
    if (mime == QLatin1String("text/uri-list"))
        data->setUrls({QUrl::fromLocalFile(file)});
    else
        data->setData(mime, bytes);
    return data;
}

class DragSource : public QWidget {
public:
    DragSource(const QString& mime, const QString& file, const QByteArray& bytes)
        : m_mime(mime)
        , m_file(file)
        , m_bytes(bytes)
    {
        setWindowTitle(QStringLiteral("Drag Source"));
        setAutoFillBackground(true);
        setPalette(QPalette(QColor(40, 160, 60)));
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QWidget::paintEvent(event);
        // Painted: the window is on the screen. No window manager moves it.
        if (m_shown)
            return;
        m_shown = true;
        const QRect at = frameGeometry();
        say(QStringLiteral("shown %1 %2 %3 %4").arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height()).toUtf8());
    }
    void mousePressEvent(QMouseEvent* event) override { m_pressed = event->button() == Qt::LeftButton; }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_pressed || m_dragging || !(event->buttons() & Qt::LeftButton))
            return;
        m_dragging = true;
        auto* drag = new QDrag(this);
        drag->setMimeData(offer(m_mime, m_file, m_bytes));
        QObject::connect(drag, &QDrag::actionChanged, this,
                         [](Qt::DropAction action) { say("action " + QByteArray::number(int(action))); });
        const Qt::DropAction taken = drag->exec(Qt::CopyAction, Qt::CopyAction);
        // The target asks for the data after the drop: stay to answer.
        say("dropped " + QByteArray::number(int(taken)));
    }

private:
    QString m_mime;
    QString m_file;
    QByteArray m_bytes;
    bool m_shown = false;
    bool m_pressed = false;
    bool m_dragging = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const QString mode = arguments.value(1);
    if (arguments.size() < 4 || (mode != QLatin1String("drag") && mode != QLatin1String("clipboard")) ||
        (mode == QLatin1String("drag") && arguments.size() < 6))
        return 2;
    const QString mime = arguments.at(2);
    const QString file = arguments.at(3);
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return 3;
    const QByteArray bytes = source.readAll();
    QTimer::singleShot(5 * 60 * 1000, &app, &QApplication::quit);

    // Both modes end when the standard input closes.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QApplication::quit();
        }
    });
    if (mode == QLatin1String("clipboard")) {
        QApplication::clipboard()->setMimeData(offer(mime, file, bytes));
        say("owned");
        return app.exec();
    }

    DragSource window(mime, file, bytes);
    window.setGeometry(arguments.at(4).toInt(), arguments.at(5).toInt(), 120, 120);
    window.show();
    return app.exec();
}
