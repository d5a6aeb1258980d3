#include "Pasteboard.h"

#include "X11SelectionTargets.h"
#include "platform/graphics/ImageDecoder.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>

namespace platform {

namespace {
// The encoded pictures the program takes off the clipboard, lossless ones
// first.
const char* const kImageFormats[] = {"image/png", "image/tiff", "image/bmp", "image/gif", "image/jpeg"};

const char* mimeFor(const QString& type)
{
    if (type == Pasteboard::tiffType())
        return "image/tiff";
    if (type == Pasteboard::pngType())
        return "image/png";
    if (type == Pasteboard::textType())
        return "text/plain";
    return nullptr;
}

// The toolkit's X11 clipboard answers any question about another program's
// offer, even an empty one, by listing its formats, and that listing loads
// every image reader the toolkit has: an empty clipboard is not asked.
const QMimeData* mime()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || X11SelectionTargets::clipboardHasNoOwner())
        return nullptr;
    return clipboard->mimeData();
}

// Through our own reader, which bounds what a hostile picture may cost.
QImage decodePicture(const QByteArray& bytes)
{
    return ImageDecoder::decode(bytes).image;
}
} // namespace

Pasteboard& Pasteboard::general()
{
    static Pasteboard pasteboard;
    return pasteboard;
}

const QMimeData* Pasteboard::contents() const
{
    return mime();
}

QString Pasteboard::tiffType() { return QStringLiteral("public.tiff"); }
QString Pasteboard::pngType() { return QStringLiteral("public.png"); }
QString Pasteboard::textType() { return QStringLiteral("public.utf8-plain-text"); }

bool Pasteboard::hasImageType() const
{
    // Asked at every menu validation, from the offered types alone.
    const std::optional<QStringList> offered = typesOfferedByAnotherProgram();
    if (offered) {
        for (const char* format : kImageFormats) {
            if (offered->contains(QLatin1String(format)))
                return true;
        }
        return false;
    }
    const QMimeData* data = mime();
    if (!data)
        return false;
    for (const char* format : kImageFormats) {
        if (data->hasFormat(QString::fromLatin1(format)))
            return true;
    }
    // Qt's own image is only ever held by a copy made in this program
    // (another program's image arrives encoded); such an offer answers from
    // its own list.
    return !data->inherits("QInternalMimeData") && data->hasImage();
}

bool Pasteboard::offersType(const QString& mimeType) const
{
    if (const std::optional<QStringList> offered = typesOfferedByAnotherProgram())
        return offered->contains(mimeType);
    const QMimeData* data = mime();
    return data && data->hasFormat(mimeType);
}

std::optional<QStringList> Pasteboard::typesOfferedByAnotherProgram() const
{
    // Another program's offer on X is listed by the X server, not by the
    // toolkit, whose clipboard loads every image reader it has to answer
    // (see X11SelectionTargets). What this program put there itself is its
    // own data and is asked directly.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || clipboard->ownsClipboard())
        return std::nullopt;
    bool onX11 = false;
    QStringList types = X11SelectionTargets::offeredTypes(&onX11);
    if (!onX11)
        return std::nullopt;
    return types;
}

QStringList Pasteboard::types() const
{
    QStringList result;
    if (const std::optional<QStringList> offered = typesOfferedByAnotherProgram()) {
        if (hasImageType())
            result << tiffType();
        if (offered->contains(QLatin1String("image/png")))
            result << pngType();
        static const QStringList texts = {QStringLiteral("text/plain"), QStringLiteral("text/plain;charset=utf-8"),
                                          QStringLiteral("UTF8_STRING"), QStringLiteral("STRING"),
                                          QStringLiteral("TEXT")};
        for (const QString& text : texts) {
            if (offered->contains(text)) {
                result << textType();
                break;
            }
        }
        return result;
    }
    const QMimeData* data = mime();
    if (!data)
        return result;
    if (hasImageType())
        result << tiffType();
    if (data->hasFormat(QStringLiteral("image/png")))
        result << pngType();
    if (data->hasText())
        result << textType();
    return result;
}

QByteArray Pasteboard::dataForType(const QString& type) const
{
    const QMimeData* data = mime();
    const char* format = mimeFor(type);
    if (!data || !format)
        return {};
    if (data->hasFormat(QString::fromLatin1(format)))
        return data->data(QString::fromLatin1(format));
    if (type == tiffType()) {
        // Another program offered the picture in another form: hand it on
        // as TIFF bytes.
        const QImage image = readImage();
        if (image.isNull())
            return {};
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "tiff");
        return writer.write(image) ? bytes : QByteArray();
    }
    return {};
}

QImage Pasteboard::readImage() const
{
    const QMimeData* data = mime();
    if (!data)
        return {};
    // Prefer the lossless encodings; Qt's own image comes last because
    // some programs announce it without being able to deliver it.
    for (const char* format : kImageFormats) {
        const QString name = QString::fromLatin1(format);
        if (data->hasFormat(name)) {
            const QImage image = decodePicture(data->data(name));
            if (!image.isNull())
                return image;
        }
    }
    // Another program's offer is never asked for "an image": the toolkit
    // would decode its bytes itself, with no bound.
    if (!data->inherits("QInternalMimeData") && data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull())
            return image;
    }
    for (const QString& format : data->formats()) {
        if (format.startsWith(QLatin1String("image/"))) {
            const QImage image = decodePicture(data->data(format));
            if (!image.isNull())
                return image;
        }
    }
    return {};
}

void Pasteboard::writeImage(const QImage& image)
{
    auto* data = new QMimeData;
    data->setImageData(image);
    QByteArray tiff;
    {
        QBuffer buffer(&tiff);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "tiff");
        if (!writer.write(image))
            tiff.clear();
    }
    if (!tiff.isEmpty())
        data->setData(QStringLiteral("image/tiff"), tiff);
    QGuiApplication::clipboard()->setMimeData(data);
}

void Pasteboard::writeText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

void Pasteboard::clearContents()
{
    QGuiApplication::clipboard()->clear();
}

void Pasteboard::setData(const QByteArray& bytes, const QString& type)
{
    auto* data = new QMimeData;
    const char* format = mimeFor(type);
    data->setData(format ? QString::fromLatin1(format) : type, bytes);
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace platform
