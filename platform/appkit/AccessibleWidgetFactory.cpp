#include "AccessibleWidgetFactory.h"

#include "AccessibleColorWell.h"
#include "AccessibleComboBox.h"
#include "AccessiblePageTab.h"
#include "AccessiblePlainWindow.h"
#include "ColorWell.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>

namespace platform {

namespace {
// A window the toolkit knows nothing more of than that it is a widget: a
// plain widget, or a class of ours right above it.
bool isPlainWindow(const QObject* object)
{
    const auto* widget = qobject_cast<const QWidget*>(object);
    if (!widget || !widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool)
        return false;
    const QMetaObject* meta = object->metaObject();
    while (meta && meta != &QWidget::staticMetaObject && !QByteArray(meta->className()).startsWith('Q'))
        meta = meta->superClass();
    return meta == &QWidget::staticMetaObject;
}
} // namespace

void AccessibleWidgetFactory::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(&AccessibleWidgetFactory::create);
        return true;
    }();
    (void)installed;
}

QAccessibleInterface* AccessibleWidgetFactory::create(const QString& className, QObject* object)
{
    // Asked once for each class of the object, most derived first: the
    // answer comes at the first, so that other factories of the program
    // for its own classes are not overruled.
    if (!object || !object->isWidgetType() || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    if (auto* box = qobject_cast<QComboBox*>(object))
        return new AccessibleComboBox(box);
    if (auto* well = qobject_cast<ColorWell*>(object))
        return new AccessibleColorWell(well);
    if (AccessiblePageTab::isMarked(object))
        return new AccessiblePageTab(static_cast<QAbstractButton*>(object));
    if (isPlainWindow(object))
        return new AccessiblePlainWindow(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace platform
