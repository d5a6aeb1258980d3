/*
 * Proxies a base style and answers the two toolbar overflow arrow pixmaps with icons read straight
 * from the toolkit's PNG resources through ImageResource. standardIcon keeps one icon per pixmap
 * and direction in m_extensionIcons; the first request checks that the files exist and hands out
 * an icon backed by ExtensionIconEngine. That engine calls toolBarExtensionIcon the first time it
 * is drawn or measured, then passes every call to the icon it read. Where the files are missing,
 * the base style answers.
 */
#include "StandardIconStyle.h"

#include "ImageResource.h"

#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace platform {

namespace {
// The toolkit's common style draws the arrows from these files, three sizes
// each; the horizontal one points the other way right to left.
QString extensionIconFile(Qt::Orientation orientation, Qt::LayoutDirection direction, int size)
{
    static const QString folder = QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-");
    const bool horizontal = orientation == Qt::Horizontal;
    const QString stem = horizontal ? (direction == Qt::RightToLeft ? QStringLiteral("h-rtl-") : QStringLiteral("h-"))
                                    : QStringLiteral("v-");
    // The size is an index from 0 to 2, not pixels; a horizontal right-to-left arrow at index 1
    // gives "toolbar-ext-h-rtl-16.png", and a vertical one at index 1 gives
    // "toolbar-ext-v-10.png".
    const int widths[3] = {horizontal ? 8 : 5, horizontal ? 16 : 10, horizontal ? 32 : 20};
    return folder + stem + QString::number(widths[size]) + QStringLiteral(".png");
}

// An arrow whose files are read the first time it is drawn or measured.
class ExtensionIconEngine final : public QIconEngine {
public:
    ExtensionIconEngine(Qt::Orientation orientation, Qt::LayoutDirection direction)
        : m_orientation(orientation), m_direction(direction)
    {
    }

    // A copy also copies m_read and m_icon, so a clone of an engine that has already read its
    // files does not read them again.
    QIconEngine* clone() const override { return new ExtensionIconEngine(*this); }
    QString key() const override { return QStringLiteral("VelumoToolBarExtensionIconEngine"); }
    // Made only where the toolkit has the files: asking would read them.
    bool isNull() override { return false; }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

private:
    // The read happens once even if it fails: a null result leaves m_icon null with m_read set, so
    // later calls neither retry nor draw anything.
    const QIcon& icon()
    {
        if (!m_read) {
            m_icon = StandardIconStyle::toolBarExtensionIcon(m_orientation, m_direction);
            m_read = true;
        }
        return m_icon;
    }

    Qt::Orientation m_orientation;
    Qt::LayoutDirection m_direction;
    bool m_read = false;
    QIcon m_icon;
};
} // namespace

StandardIconStyle::StandardIconStyle(const QString& baseStyleName)
    : QProxyStyle(QStyleFactory::create(baseStyleName))
{
}

QIcon StandardIconStyle::toolBarExtensionIcon(Qt::Orientation orientation, Qt::LayoutDirection direction)
{
    QIcon icon;
    // All three sizes must read. If any one fails, the whole icon is null and the pixmaps already
    // added are dropped.
    for (int size = 0; size < 3; ++size) {
        const QImage image = ImageResource::readFile(extensionIconFile(orientation, direction, size));
        if (image.isNull())
            return {};
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QIcon StandardIconStyle::standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const
{
    if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton) {
        // Decided as the common style decides it.
        const Qt::LayoutDirection direction = option ? option->direction : QGuiApplication::layoutDirection();
        // The key tells pixmap and direction apart: the same pixmap gives an even key left to
        // right and the next odd key right to left. A vertical arrow is stored twice, although its
        // file does not depend on direction.
        const int key = int(which) * 2 + (direction == Qt::RightToLeft ? 1 : 0);
        auto known = m_extensionIcons.constFind(key);
        if (known == m_extensionIcons.constEnd()) {
            const Qt::Orientation orientation =
                which == SP_ToolBarHorizontalExtensionButton ? Qt::Horizontal : Qt::Vertical;
            // A toolkit without the files: the style's own answer.
            QIcon icon;
            // Only the smallest file is checked for, and it is not read; the reading waits for the
            // engine.
            if (QFile::exists(extensionIconFile(orientation, direction, 0)))
                icon = QIcon(new ExtensionIconEngine(orientation, direction));
            // A null icon is stored as well, so the file check runs only once per key and later
            // requests go straight to the base style.
            known = m_extensionIcons.insert(key, icon);
        }
        if (!known->isNull())
            return *known;
    }
    return QProxyStyle::standardIcon(which, option, widget);
}

} // namespace platform
