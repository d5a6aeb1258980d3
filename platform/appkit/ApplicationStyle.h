#pragma once

#include <QHash>
#include <QIcon>
#include <QProxyStyle>

namespace platform {

// The program's style, as the toolkit would choose it, with two exceptions
// that keep start-up from loading what it does not show:
//
// - The toolbar's overflow arrows are read directly as the PNG files they
//   are. The toolkit builds them from file names, and an icon made from a
//   file name asks every image format plug-in whether it reads the file,
//   which loads them all (and their codec libraries) when the first
//   window's toolbar is made, long before any picture needs one. The files
//   are read when an arrow is first drawn or measured: the menu bar asks for
//   its arrow as every window is made, and shows it only when its menus do
//   not fit.
// - Under the toolkit's Fusion style, the tick of a checked box is a filled
//   shape, not a stroked line. Stroking a line of any width brings in the
//   toolkit's path stroker and the maths library's trigonometry (a couple
//   of hundred kilobytes of resident code) only for the shape panel's
//   "Outlined" box.
class ApplicationStyle : public QProxyStyle {
public:
    // A proxy of the style of that name (the application's current one).
    explicit ApplicationStyle(const QString& baseStyleName);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

    // The overflow arrow's icon read from the toolkit's own files; null
    // when this toolkit has no such files (the caller then asks the style).
    static QIcon toolBarExtensionIcon(Qt::Orientation orientation, Qt::LayoutDirection direction);

private:
    // The box as the base style draws it unchecked, and the tick on it.
    template <typename Option>
    void drawFilledTick(PrimitiveElement element, const Option& option, QPainter* painter,
                        const QWidget* widget) const;

    bool m_fillsTicks = false;
    // The arrows handed out so far, by pixmap and direction: the menu bar
    // and every toolbar ask for one as a window is made.
    mutable QHash<int, QIcon> m_extensionIcons;
};

} // namespace platform
