#include "Sheet.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>

namespace platform {

namespace {
const char* const kSheetProperty = "velumoSheet";

// Keeps an open sheet over the top edge of its window: the window may be
// placed by the window manager after the sheet opened, and moved or resized
// by the user while it is open.
class SheetPlacement : public QObject {
public:
    SheetPlacement(QDialog* sheet, QWidget* window)
        : QObject(sheet), m_sheet(sheet), m_window(window)
    {
        window->installEventFilter(this);
    }
    ~SheetPlacement() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (watched == m_window && m_sheet && m_sheet->isVisible() &&
            (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show))
            m_sheet->move(Sheet::position(m_window, m_sheet->size()));
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QDialog> m_sheet;
    QPointer<QWidget> m_window;
};
} // namespace

QPoint Sheet::position(QWidget* window, const QSize& sheetSize)
{
    if (!window)
        return {};
    QRect content = window->geometry();
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget()) {
        QWidget* central = main->centralWidget();
        content = QRect(central->mapToGlobal(QPoint(0, 0)), central->size());
    }
    const int x = content.left() + (content.width() - sheetSize.width()) / 2;
    return {x, content.top()};
}

void Sheet::begin(QDialog* sheet, QWidget* window, std::function<void(int)> didEnd)
{
    sheet->setProperty(kSheetProperty, true);
    if (window) {
        if (sheet->parentWidget() != window)
            sheet->setParent(window, sheet->windowFlags() | Qt::Dialog);
        sheet->setWindowModality(Qt::WindowModal);
    } else {
        sheet->setWindowModality(Qt::ApplicationModal);
    }
    QPointer<QDialog> guard(sheet);
    auto connection = std::make_shared<QMetaObject::Connection>();
    QPointer<SheetPlacement> placement = window ? new SheetPlacement(sheet, window) : nullptr;
    *connection = QObject::connect(sheet, &QDialog::finished, sheet, [guard, connection, didEnd, placement](int result) {
        QObject::disconnect(*connection);
        delete placement.data();
        if (guard)
            guard->setProperty(kSheetProperty, false);
        if (didEnd)
            didEnd(result);
    });
    sheet->adjustSize();
    if (window)
        sheet->move(position(window, sheet->size()));
    sheet->open();
}

QList<QDialog*> Sheet::openSheets()
{
    QList<QDialog*> sheets;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible() && isSheet(dialog))
            sheets << dialog;
    }
    return sheets;
}

bool Sheet::isSheet(const QWidget* widget)
{
    return widget && widget->property(kSheetProperty).toBool();
}

} // namespace platform
