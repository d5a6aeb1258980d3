// The canvas as the user sees it and hands it pictures: the grey surround,
// the shadowed white sheet under transparent pixels, the canvas centred in
// its window, pictures dropped from another program, and a hostile picture
// on the clipboard.
#include "CanvasProgram.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The surround: calibrated white 0.88.
constexpr int kSurroundLevel = 224;

bool near(QRgb pixel, int red, int green, int blue, int tolerance)
{
    return std::abs(qRed(pixel) - red) <= tolerance && std::abs(qGreen(pixel) - green) <= tolerance &&
           std::abs(qBlue(pixel) - blue) <= tolerance;
}

std::string pixelText(QRgb pixel)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel)).toStdString();
}

bool isSurround(QRgb pixel)
{
    return near(pixel, kSurroundLevel, kSurroundLevel, kSurroundLevel, 2);
}

// The sheet's shadow over the surround, from the sheet's geometry: black,
// 3 points right and down, blurred with a radius of 15 (a Gaussian of half
// that deviation), sampled at the pixel's centre.
int shadowedSurround(const QRect& sheet, QPoint pixel)
{
    const double sigma = 15.0 / 2;
    const auto cover = [sigma](double x, double low, double high) {
        const auto cdf = [sigma](double t) { return 0.5 * (1 + std::erf(t / (sigma * std::sqrt(2.0)))); };
        return cdf(x - low) - cdf(x - high);
    };
    const double left = sheet.x() + 3.0;
    const double top = sheet.y() + 3.0;
    const double alpha = cover(pixel.x() + 0.5, left, left + sheet.width()) *
                         cover(pixel.y() + 0.5, top, top + sheet.height());
    return int(std::lround(kSurroundLevel * (1 - alpha)));
}

// Waits until the screen pixel satisfies the condition; the last grab's
// pixel comes back through `seen`.
bool waitForPixel(E2EHarness& h, QPoint at, const std::function<bool(QRgb)>& condition, QRgb* seen = nullptr)
{
    QRgb last = 0;
    const bool held = E2EHarness::waitUntil(
        [&] {
            const QImage shot = h.screenshot();
            if (shot.isNull() || !shot.rect().contains(at))
                return false;
            last = shot.pixel(at);
            return condition(last);
        },
        E2EHarness::kDeadlineMs);
    if (seen)
        *seen = last;
    return held;
}

// A picture file of one colour in the work folder.
QString writeFilled(E2EHarness& h, const QString& name, QSize size, QColor colour)
{
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(colour);
    const QString path = h.workDir() + QLatin1Char('/') + name;
    return picture.save(path, "PNG") ? path : QString();
}

QString writeBytes(E2EHarness& h, const QString& name, const QByteArray& bytes)
{
    const QString path = h.workDir() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// The test's other program (see probes/DragSourceProbe.cpp), on the
// harness's display; ended by its process id when the test ends.
class OtherProgram {
public:
    OtherProgram(E2EHarness& h, const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), h.display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        environment.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(VELUMO_DRAG_PROBE), arguments);
        m_process.waitForStarted(E2EHarness::kDeadlineMs);
    }
    ~OtherProgram()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    // The next line it prints that starts with the prefix, without the
    // prefix; nothing when none came before the deadline.
    std::optional<QString> waitForLine(const QString& prefix, int timeoutMs = E2EHarness::kDeadlineMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                if (line.startsWith(prefix))
                    return line.mid(prefix.size()).trimmed();
            }
            if (m_process.state() == QProcess::NotRunning)
                return std::nullopt;
            m_process.waitForReadyRead(200);
        }
        return std::nullopt;
    }

private:
    QProcess m_process;
};

// Drags a file's content (as `mime`) or the file itself (text/uri-list)
// from the other program onto the screen point, with the display's drag and
// drop. The other program comes back: it must stay until the target has
// read the data (null when the drag did not happen).
//
// The way runs beside the canvas, over the surround, which refuses drags,
// as far as `approach`, and only the last move goes onto the canvas: the
// target then takes the drag at that point alone, so once it says it takes
// it, it has the point the drop is meant for. (The source sends a new point
// only once the target has answered the one before, and a point that
// arrives meanwhile waits for the next move: over a way across the canvas,
// the release may come while the target still holds an earlier point, and
// the drop lands short.) Until the target takes it, the pointer goes back
// to `approach` and onto the point again.
std::unique_ptr<OtherProgram> dragFromOtherProgram(E2EHarness& h, const QString& mime, const QString& file,
                                                   QPoint onto, QPoint approach)
{
    auto program = std::make_unique<OtherProgram>(
        h, QStringList{QStringLiteral("drag"), mime, file, QStringLiteral("5"), QStringLiteral("5")});
    OtherProgram& source = *program;
    const QStringList shown = source.waitForLine(QStringLiteral("shown")).value_or(QString()).split(QLatin1Char(' '));
    if (shown.size() != 4)
        return nullptr;
    const QRect at(shown[0].toInt(), shown[1].toInt(), shown[2].toInt(), shown[3].toInt());
    EXPECT_FALSE(at.contains(onto)) << "the source must not cover the target";
    h.mouseMove(at.center().x(), at.center().y());
    h.mouseDown(1);
    h.mouseMove(at.center().x() + 10, at.center().y() + 10);
    for (int step = 1; step <= 8; ++step) {
        const QPoint p = at.center() + (approach - at.center()) * step / 8;
        h.mouseMove(p.x(), p.y());
    }
    bool accepted = false;
    QElapsedTimer waited;
    waited.start();
    while (!accepted && waited.elapsed() < E2EHarness::kDeadlineMs) {
        h.mouseMove(onto.x(), onto.y());
        accepted = source.waitForLine(QStringLiteral("action 1"), 2000).has_value();
        if (!accepted)
            h.mouseMove(approach.x(), approach.y());
    }
    EXPECT_TRUE(accepted) << "the canvas did not accept the drag";
    h.mouseUp(1);
    const std::optional<QString> taken = source.waitForLine(QStringLiteral("dropped"));
    if (!taken)
        return nullptr;
    EXPECT_EQ(*taken, QStringLiteral("1")) << "the drop at " << onto.x() << "," << onto.y() << " was not taken";
    return program;
}

// Quits the program, which asks about the edited picture: "Don't Save". It
// must end with 0 and no sanitizer report.
void quitDiscarding(CanvasProgram& p)
{
    p.h.focus(p.window);
    p.h.key(QStringLiteral("ctrl+q"));
    const QString alert = p.h.waitForWindow(QStringLiteral("^Velumo$"));
    ASSERT_FALSE(alert.isEmpty()) << p.h.standardError().toStdString();
    p.h.focus(alert);
    p.h.key(QStringLiteral("ctrl+d"));
    EXPECT_EQ(p.h.waitForExit(), 0);
    EXPECT_FALSE(p.h.stderrHasSanitizerReport()) << p.h.standardError().toStdString();
}

// A PNG of 144 bytes: a valid 1 x 1 header, then a text chunk that declares
// 1.18 GB and ends at once.
QByteArray pngDeclaringGigabytes()
{
    const auto crc32 = [](const QByteArray& bytes) {
        quint32 crc = 0xffffffffu;
        for (const char c : bytes) {
            crc ^= quint8(c);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    const auto bigEndian = [](quint32 v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char((v >> (24 - 8 * i)) & 0xff);
        return b;
    };
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    const QByteArray header = QByteArray("IHDR") + bigEndian(1) + bigEndian(1) + QByteArray("\x08\x06\x00\x00\x00", 5);
    png += bigEndian(13) + header + bigEndian(crc32(header));
    png += bigEndian(1180000000u) + QByteArray("tEXtComment", 11) + '\0';
    png += QByteArray(144 - png.size(), 'A');
    return png;
}

QByteArray procStatusField(qint64 pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0);
    }
    return {};
}

// Starts the process's peak resident size (VmHWM) again from its present size.
bool resetPeakMemory(qint64 pid)
{
    const QByteArray path = QStringLiteral("/proc/%1/clear_refs").arg(pid).toLocal8Bit();
    const int fd = ::open(path.constData(), O_WRONLY);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, "5", 1) == 1;
    ::close(fd);
    return written;
}

} // namespace

TEST(CanvasViewE2E, TransparentPixelsShowTheWhiteSheetOnTheGreySurroundWithTheCanvasCentred)
{
    CanvasProgram p{CanvasProgram::Deferred{}};
    ASSERT_TRUE(p.h.startServer());
    // Left half transparent, right half red at half opacity.
    QImage picture(60, 40, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int y = 0; y < 40; ++y)
        for (int x = 30; x < 60; ++x)
            picture.setPixel(x, y, qRgba(255, 0, 0, 128));
    const QString path = p.h.workDir() + QStringLiteral("/halfred.png");
    ASSERT_TRUE(picture.save(path, "PNG"));
    p.open({path}, QStringLiteral("halfred.png"));
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    ASSERT_EQ(p.canvas.size(), QSize(60, 40));
    // The window opens as small as the ribbon lets it; made taller (and
    // moved so that all of it is on the screen), the canvas follows to the
    // middle.
    p.h.run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), p.window, QStringLiteral("20"),
                                        QStringLiteral("20")});
    p.h.run(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), p.window, QStringLiteral("1000"),
                                        QStringLiteral("700")});
    ASSERT_TRUE(E2EHarness::waitUntil([&] {
        p.canvas = p.h.canvasExtents(p.window);
        return p.canvas.top() > 20 + 300;
    })) << "the canvas stayed at " << p.canvas.y();
    const QRect canvas = p.canvas;

    // Over white: transparent is white, half red is (255, 127, 127).
    QRgb seen = 0;
    EXPECT_TRUE(waitForPixel(p.h, p.onScreen({10, 20}), [](QRgb c) { return near(c, 255, 255, 255, 0); }, &seen))
        << pixelText(seen);
    const int middleY = canvas.center().y();
    const int middleX = canvas.center().x();
    // Centred: as much surround on the left as on the right, above as below
    // (the surround ends at the window's edge, the ribbon and the scrollers).
    // The screen may still be catching up with the new size: grab again
    // until it shows the new layout.
    QImage shot;
    int left = 0, right = 0, above = 0, below = 0;
    const auto centred = [&] {
        shot = p.h.screenshot();
        if (shot.isNull())
            return false;
        const auto surroundEnd = [&](QPoint from, QPoint step) {
            QPoint at = from;
            while (shot.rect().contains(at + step) && isSurround(shot.pixel(at + step)))
                at += step;
            return at;
        };
        left = canvas.left() - surroundEnd({canvas.left() - 40, middleY}, {-1, 0}).x();
        right = surroundEnd({canvas.right() + 40, middleY}, {1, 0}).x() - canvas.right();
        above = canvas.top() - surroundEnd({middleX, canvas.top() - 40}, {0, -1}).y();
        below = surroundEnd({middleX, canvas.bottom() + 40}, {0, 1}).y() - canvas.bottom();
        return std::abs(left - right) <= 1 && std::abs(above - below) <= 1;
    };
    EXPECT_TRUE(E2EHarness::waitUntil(centred)) << left << " left, " << right << " right, " << above << " above, "
                                                << below << " below";
    EXPECT_GT(left, 100);
    EXPECT_GT(above, 100);

    const QRgb red = shot.pixel(p.onScreen({45, 20}));
    EXPECT_TRUE(near(red, 255, 127, 127, 3)) << pixelText(red);
    EXPECT_EQ(shot.pixel(p.onScreen({10, 20})), qRgb(255, 255, 255)) << pixelText(shot.pixel(p.onScreen({10, 20})));

    // The surround, well away from the sheet's shadow, on every side.
    for (const QPoint at : {QPoint(canvas.left() - 50, middleY), QPoint(canvas.right() + 50, middleY),
                            QPoint(middleX, canvas.top() - 50), QPoint(middleX, canvas.bottom() + 50)})
        EXPECT_TRUE(isSurround(shot.pixel(at))) << pixelText(shot.pixel(at)) << " at " << at.x() << "," << at.y();

    // The shadow beside the right and bottom edges (away from the resize
    // knobs at their middles and the corner).
    for (const QPoint at : {QPoint(canvas.right() + 2, canvas.top() + 8), QPoint(canvas.right() + 8, canvas.top() + 8),
                            QPoint(canvas.left() + 8, canvas.bottom() + 3),
                            QPoint(canvas.left() + 8, canvas.bottom() + 10), QPoint(canvas.left() - 2, middleY)}) {
        const int expected = shadowedSurround(canvas, at);
        EXPECT_TRUE(near(shot.pixel(at), expected, expected, expected, 4))
            << pixelText(shot.pixel(at)) << " where " << expected << " at " << at.x() << "," << at.y();
    }
    p.h.quitCleanly(p.window);
}

TEST(CanvasViewE2E, PicturesAndFilesDroppedFromAnotherProgramLandOnTheCanvasAndUndoInOneStep)
{
    CanvasProgram p{CanvasProgram::Deferred{}};
    ASSERT_TRUE(p.h.startServer());
    const QString target = p.h.writeTestPicture(QStringLiteral("target.png"), QSize(300, 200));
    p.open({target}, QStringLiteral("target.png"));
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    ASSERT_EQ(p.canvas.size(), QSize(300, 200));
    const auto isBlue = [](QRgb c) { return near(c, 20, 120, 220, 2); };
    const auto undo = [&] {
        p.h.focus(p.window);
        p.h.key(QStringLiteral("ctrl+z"));
    };

    // Picture data: it floats where it was dropped (its top-left corner).
    const QString green = writeFilled(p.h, QStringLiteral("green.png"), {40, 30}, QColor(30, 200, 60));
    QFile greenFile(green);
    ASSERT_TRUE(greenFile.open(QIODevice::ReadOnly));
    const QString greenBytes = writeBytes(p.h, QStringLiteral("green-bytes"), greenFile.readAll());
    {
        const auto source = dragFromOtherProgram(p.h, QStringLiteral("image/png"), greenBytes, p.onScreen({100, 80}),
                                                 p.onScreen({-40, 80}));
        ASSERT_TRUE(source);
        QRgb seen = 0;
        EXPECT_TRUE(waitForPixel(p.h, p.onScreen({120, 95}), [](QRgb c) { return near(c, 30, 200, 60, 2); }, &seen))
            << pixelText(seen);
        EXPECT_TRUE(isBlue(p.h.screenPixel(QString(), p.onScreen({150, 95}))));
        undo();
        EXPECT_TRUE(waitForPixel(p.h, p.onScreen({120, 95}), isBlue, &seen)) << pixelText(seen);
    }

    // A file that sticks out at the corner: the canvas grows to hold it, and
    // one undo takes both back.
    const QString purple = writeFilled(p.h, QStringLiteral("purple.png"), {20, 20}, QColor(120, 40, 160));
    p.canvas = p.h.canvasExtents(p.window);
    ASSERT_EQ(p.canvas.size(), QSize(300, 200));
    {
        const auto source = dragFromOtherProgram(p.h, QStringLiteral("text/uri-list"), purple, p.onScreen({290, 190}),
                                                 p.onScreen({-40, 190}));
        ASSERT_TRUE(source);
        EXPECT_TRUE(E2EHarness::waitUntil([&] { return p.h.canvasExtents(p.window).size() == QSize(310, 210); }))
            << "canvas " << p.h.canvasExtents(p.window).width() << " x " << p.h.canvasExtents(p.window).height();
        p.canvas = p.h.canvasExtents(p.window);
        QRgb seen = 0;
        EXPECT_TRUE(waitForPixel(p.h, p.onScreen({300, 200}), [](QRgb c) { return near(c, 120, 40, 160, 2); }, &seen))
            << pixelText(seen);
        undo();
        EXPECT_TRUE(E2EHarness::waitUntil([&] { return p.h.canvasExtents(p.window).size() == QSize(300, 200); }));
        p.canvas = p.h.canvasExtents(p.window);
    }

    // Bytes that are no picture: nothing changes. The program takes the drop
    // before the keys that follow it: once the colours show inverted, the
    // drop is over.
    const QString broken = writeBytes(p.h, QStringLiteral("broken.png"), QByteArray("\x89PNG\r\n\x1a\nnot a picture"));
    {
        const auto source = dragFromOtherProgram(p.h, QStringLiteral("image/png"), broken, p.onScreen({60, 60}),
                                                 p.onScreen({-40, 60}));
        ASSERT_TRUE(source);
        p.h.focus(p.window);
        p.h.key(QStringLiteral("ctrl+shift+i"));
        const QRgb inverted = qRgb(255 - 20, 255 - 120, 255 - 220);
        QRgb seen = 0;
        EXPECT_TRUE(waitForPixel(p.h, p.onScreen({150, 100}), [&](QRgb c) { return c == inverted; }, &seen))
            << pixelText(seen);
        EXPECT_EQ(p.h.canvasExtents(p.window).size(), QSize(300, 200));
        EXPECT_LE(pixelsOtherThan(p.h.screenshot().copy(p.canvas), inverted), 1);
    }
    quitDiscarding(p);
}

namespace {
// Opens a 200 x 150 picture to paste into and writes the 144-byte PNG
// that declares 1.18 GB beside it; the PNG's path, empty when anything
// failed.
QString openTargetBesideACraftedPng(CanvasProgram& p)
{
    if (!p.h.startServer())
        return {};
    const QString target = p.h.writeTestPicture(QStringLiteral("paste-target.png"), QSize(200, 150));
    p.open({target}, QStringLiteral("paste-target.png"));
    if (p.window.isEmpty())
        return {};
    const QString crafted = writeBytes(p.h, QStringLiteral("crafted.png"), pngDeclaringGigabytes());
    return QFile(crafted).size() == 144 ? crafted : QString();
}

// Pastes the crafted PNG with paste() and checks that it is refused: the
// program's peak memory rises by less than 100 MiB, and nothing is placed.
// paste() calls measureFromHere right before the step that hands the file
// over, so that a panel it opened first is not counted as the paste's.
void expectRefusedWithoutTheMemory(CanvasProgram& p,
                                   const std::function<void(const std::function<void()>& measureFromHere)>& paste)
{
    const qint64 pid = p.h.processId();
    qint64 resident = 0;
    paste([&] {
        ASSERT_TRUE(resetPeakMemory(pid));
        resident = procStatusField(pid, "VmRSS:").toLongLong();
    });
    ASSERT_GT(resident, 0);
    // The program takes its keys in order: once the colours show inverted,
    // the paste is over.
    p.h.focus(p.window);
    p.h.key(QStringLiteral("ctrl+shift+i"));
    const QRgb inverted = qRgb(255 - 20, 255 - 120, 255 - 220);
    QRgb seen = 0;
    EXPECT_TRUE(waitForPixel(p.h, p.onScreen({100, 75}), [&](QRgb c) { return c == inverted; }, &seen))
        << pixelText(seen);
    const qint64 peak = procStatusField(pid, "VmHWM:").toLongLong();
    EXPECT_LT(peak - resident, 100 * 1024) << "peak " << peak << " KiB from " << resident << " KiB";

    // Nothing was placed.
    EXPECT_EQ(p.h.canvasExtents(p.window).size(), QSize(200, 150));
    const QImage canvas = p.h.screenshot().copy(p.h.canvasExtents(p.window));
    EXPECT_LE(pixelsOtherThan(canvas, inverted), 1);
}
} // namespace

TEST(CanvasViewE2E, AClipboardPictureThatDeclaresGigabytesIsRefusedWithoutTheMemory)
{
    CanvasProgram p{CanvasProgram::Deferred{}};
    const QString crafted = openTargetBesideACraftedPng(p);
    ASSERT_FALSE(crafted.isEmpty()) << p.h.standardError().toStdString();
    OtherProgram owner(p.h, {QStringLiteral("clipboard"), QStringLiteral("image/png"), crafted});
    ASSERT_TRUE(owner.waitForLine(QStringLiteral("owned")));
    expectRefusedWithoutTheMemory(p, [&](const std::function<void()>& measureFromHere) {
        p.h.focus(p.window);
        measureFromHere();
        p.h.key(QStringLiteral("ctrl+v"));
    });
    quitDiscarding(p);
}

namespace {
// Edit > Paste From…, by its keys, then the file's path typed into the
// panel; beforeChoosing runs right before the path is taken. False when the
// panel never showed.
bool pasteFrom(CanvasProgram& p, const QString& path, const std::function<void()>& beforeChoosing = {})
{
    QString panel;
    // A busy machine may show the menu before it takes keys: asked again
    // (a few times at most) until the panel shows.
    for (int attempt = 0; attempt < 3 && panel.isEmpty() && p.h.isRunning(); ++attempt) {
        p.h.focus(p.window);
        p.h.key(QStringLiteral("alt+e"));
        p.h.key(QStringLiteral("f"));
        panel = p.h.waitForWindow(QStringLiteral("^Paste From$"), 10000);
    }
    if (panel.isEmpty())
        return false;
    p.h.focus(panel);
    p.h.key(QStringLiteral("ctrl+a"));
    p.h.type(path);
    if (beforeChoosing)
        beforeChoosing();
    p.h.key(QStringLiteral("Return"));
    return p.h.waitForNoWindow(QStringLiteral("^Paste From$"));
}
} // namespace

// A file chosen with Paste From goes through the program's own readers: the
// 144-byte PNG that declares 1.18 GB is refused without the memory, as from
// the clipboard, and a picture that reads floats at the top left.
TEST(CanvasViewE2E, PasteFromRefusesAFileThatDeclaresGigabytesWithoutTheMemory)
{
    CanvasProgram p{CanvasProgram::Deferred{}};
    const QString crafted = openTargetBesideACraftedPng(p);
    ASSERT_FALSE(crafted.isEmpty()) << p.h.standardError().toStdString();
    expectRefusedWithoutTheMemory(p, [&](const std::function<void()>& measureFromHere) {
        EXPECT_TRUE(pasteFrom(p, crafted, measureFromHere)) << p.h.standardError().toStdString();
    });

    // A picture that reads is placed, floating at the top left.
    QImage green(40, 30, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 0));
    const QString picture = p.h.workDir() + QStringLiteral("/green.png");
    ASSERT_TRUE(green.save(picture, "PNG"));
    ASSERT_TRUE(pasteFrom(p, picture)) << p.h.standardError().toStdString();
    QRgb seen = 0;
    EXPECT_TRUE(waitForPixel(p.h, p.onScreen({20, 15}), [](QRgb c) { return near(c, 0, 200, 0, 2); }, &seen))
        << pixelText(seen);
    EXPECT_EQ(p.h.screenPixel(QString(), p.onScreen({100, 75})), qRgb(255 - 20, 255 - 120, 255 - 220));
    quitDiscarding(p);
}
