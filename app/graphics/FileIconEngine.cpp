/*
 * Serves an icon whose pixels are read from its file each time a pixmap is made; construction
 * reads the file once, for its size only. pixmap() answers a repeat request for the same size,
 * mode and state with the last pixmap made, and a zero-delay timer drops that pixmap once the
 * event loop turns. makePixmap() reads the file, shrinks the picture to fit and lets the style
 * restyle the non-normal modes. paint() asks for device pixels.
 */
#include "FileIconEngine.h"

#include "platform/appkit/ImageResource.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

#include <utility>

FileIconEngine::FileIconEngine(QString path)
    : m_path(std::move(path)), m_size(readPicture().size())
{
}

QIconEngine* FileIconEngine::clone() const
{
    auto* copy = new FileIconEngine(*this);
    // Copying the engine copies the shared pointer, so it is reset here; otherwise the clone and
    // the original would share one Recent.
    copy->m_recent.reset();
    return copy;
}

QString FileIconEngine::key() const
{
    return QStringLiteral("VelumoFileIconEngine");
}

bool FileIconEngine::isNull()
{
    return m_size.isEmpty();
}

QList<QSize> FileIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    return m_size.isEmpty() ? QList<QSize>() : QList<QSize>{m_size};
}

QSize FileIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State)
{
    if (m_size.width() <= size.width() && m_size.height() <= size.height())
        return m_size;
    // Never grows the picture: a 256x256 one asked for at 512x512 stays 256x256, and asked for at
    // 64x32 it becomes 32x32.
    return m_size.scaled(size, Qt::KeepAspectRatio);
}

QPixmap FileIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    // Held means a turn of the event loop is due to let go of it.
    const bool held = m_recent && !m_recent->pixmap.isNull();
    if (held && m_recent->size == size && m_recent->mode == mode && m_recent->state == state)
        return m_recent->pixmap;
    QPixmap made = makePixmap(size, mode, state);
    // Without an application, no event loop would let go of the pixmap, so it is returned
    // uncached.
    if (made.isNull() || !QCoreApplication::instance())
        return made;
    if (!m_recent)
        m_recent = std::make_shared<Recent>();
    *m_recent = {size, mode, state, made};
    // While a pixmap is held a timer is already pending, and it will drop this newer pixmap too.
    if (!held) {
        // The engine may be gone by then: the timer holds the pixmap's
        // owner, not the engine.
        QTimer::singleShot(0, QCoreApplication::instance(), [recent = std::weak_ptr<Recent>(m_recent)] {
            if (const auto kept = recent.lock())
                kept->pixmap = QPixmap();
        });
    }
    return made;
}

void FileIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    // Asks in device pixels: a 16x16 rect at ratio 2 asks for 32x32.
    QPixmap pm = pixmap(rect.size() * ratio, mode, state);
    pm.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect, pm);
}

QImage FileIconEngine::readPicture() const
{
    return platform::ImageResource::readFile(m_path);
}

QPixmap FileIconEngine::makePixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    QImage image = readPicture();
    if (image.isNull())
        return {};
    const QSize fits = actualSize(size, mode, state);
    if (fits != image.size())
        image = image.scaled(fits, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    // Normal and Active keep the picture as read; other modes need an application for its style.
    if (mode != QIcon::Normal && mode != QIcon::Active && qApp) {
        QStyleOption option;
        option.palette = QGuiApplication::palette();
        const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
        if (!generated.isNull())
            pixmap = generated;
    }
    return pixmap;
}
