#include "KZRibbonIcons.h"

#include "platform/appkit/ImageResource.h"
#include "platform/foundation/Bundle.h"

#include <QGuiApplication>

#include <algorithm>

QImage KZRibbonIcons::image(const QString& name)
{
    static const bool searched = [] {
        platform::ImageResource::addSearchDirectory(platform::Bundle::resourceDirectory() + QStringLiteral("/ribbon"));
        return true;
    }();
    (void)searched;
    // Only the resolution the screen shows is read: the toolbox alone has
    // dozens of icons, and reading both of each slowed start-up.
    const QList<QImage> images = platform::ImageResource::load(name, qApp ? qApp->devicePixelRatio() : 1.0);
    return images.isEmpty() ? QImage() : images.first();
}

QString KZRibbonIcons::toolIconName(const QString& toolLabel)
{
    QString name = toolLabel;
    name.remove(QLatin1Char(' '));
    return QStringLiteral("tool_") + name;
}

QImage KZRibbonIcons::forLightGround(const QImage& icon)
{
    if (icon.isNull())
        return icon;
    QImage image = icon.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = row[x];
            const int r = qRed(c), g = qGreen(c), b = qBlue(c);
            // A grey (the ink, the shading) turns over; a colour (an
            // accent) reads on white as it is.
            if (std::max({r, g, b}) - std::min({r, g, b}) < 48)
                row[x] = qRgba(255 - r, 255 - g, 255 - b, qAlpha(c));
        }
    }
    return image;
}
