#include "ApplicationStyle.h"

#include "ImageResource.h"

#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <cmath>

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
    const QIcon& icon()
    {
        if (!m_read) {
            m_icon = ApplicationStyle::toolBarExtensionIcon(m_orientation, m_direction);
            m_read = true;
        }
        return m_icon;
    }

    Qt::Orientation m_orientation;
    Qt::LayoutDirection m_direction;
    bool m_read = false;
    QIcon m_icon;
};

// The tick as a filled outline: a line about an eighth of the box's side
// wide, from the left end down to the corner and up to the right end, its
// two arms meeting in a mitre.
// Worked out here with plain arithmetic: the toolkit's own line geometry
// calls the maths library, which is what the filled tick avoids.
QPolygonF tickOutline(const QRectF& box)
{
    const qreal side = std::min(box.width(), box.height());
    if (!(side > 0))
        return {};
    const QPointF origin = box.center() - QPointF(side, side) / 2;
    const QPointF left = origin + QPointF(0.21, 0.47) * side;
    const QPointF corner = origin + QPointF(0.43, 0.76) * side;
    const QPointF right = origin + QPointF(0.76, 0.22) * side;
    const qreal halfWidth = std::max(1.5, 0.13 * side) / 2;
    const auto unitNormal = [](QPointF from, QPointF to) {
        const QPointF along = to - from;
        const qreal length = std::sqrt(QPointF::dotProduct(along, along));
        return QPointF(-along.y(), along.x()) / length;
    };
    const QPointF normalIn = unitNormal(left, corner);
    const QPointF normalOut = unitNormal(corner, right);
    // The mitre lies along the two normals' bisector, as far out as puts
    // both arms' edges through it.
    QPointF mitre = normalIn + normalOut;
    mitre /= std::sqrt(QPointF::dotProduct(mitre, mitre));
    mitre *= halfWidth / QPointF::dotProduct(mitre, normalIn);
    return QPolygonF({left + normalIn * halfWidth, corner + mitre, right + normalOut * halfWidth,
                      right - normalOut * halfWidth, corner - mitre, left - normalIn * halfWidth});
}
} // namespace

ApplicationStyle::ApplicationStyle(const QString& baseStyleName)
    : QProxyStyle(QStyleFactory::create(baseStyleName)),
      m_fillsTicks(baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0)
{
}

void ApplicationStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const
{
    if (element == PE_IndicatorCheckBox && m_fillsTicks && option && (option->state & State_On)) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option))
            return drawFilledTick(element, *button, painter, widget);
        if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option))
            return drawFilledTick(element, *item, painter, widget);
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

template <typename Option>
void ApplicationStyle::drawFilledTick(PrimitiveElement element, const Option& option, QPainter* painter,
                                      const QWidget* widget) const
{
    Option box(option);
    box.state &= ~State_On;
    box.state |= State_Off;
    QProxyStyle::drawPrimitive(element, &box, painter, widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(option.palette.text());
    painter->drawPolygon(tickOutline(QRectF(option.rect)));
    painter->restore();
}

QIcon ApplicationStyle::toolBarExtensionIcon(Qt::Orientation orientation, Qt::LayoutDirection direction)
{
    QIcon icon;
    for (int size = 0; size < 3; ++size) {
        const QImage image = ImageResource::readFile(extensionIconFile(orientation, direction, size));
        if (image.isNull())
            return {};
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QIcon ApplicationStyle::standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const
{
    if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton) {
        // Decided as the common style decides it.
        const Qt::LayoutDirection direction = option ? option->direction : QGuiApplication::layoutDirection();
        const int key = int(which) * 2 + (direction == Qt::RightToLeft ? 1 : 0);
        auto known = m_extensionIcons.constFind(key);
        if (known == m_extensionIcons.constEnd()) {
            const Qt::Orientation orientation =
                which == SP_ToolBarHorizontalExtensionButton ? Qt::Horizontal : Qt::Vertical;
            // A toolkit without the files: the style's own answer.
            QIcon icon;
            if (QFile::exists(extensionIconFile(orientation, direction, 0)))
                icon = QIcon(new ExtensionIconEngine(orientation, direction));
            known = m_extensionIcons.insert(key, icon);
        }
        if (!known->isNull())
            return *known;
    }
    return QProxyStyle::standardIcon(which, option, widget);
}

} // namespace platform
