/*
 * Fills a grid of radio-mode colour cells from a shared colour list and keeps its own table of
 * tool tips keyed by cell. assignColors is the one path from list to cells: it clears every cell,
 * then colours, titles and tips them from the list's keys, and both setColorList and appendColor
 * end in it. The tip table feeds the help event and the accessible names alike.
 */
#include "KZColorMatrix.h"

#include "KZColorWords.h"

#include "platform/appkit/ColorPanel.h"

#include <QHelpEvent>
#include <QToolTip>

KZColorMatrix::KZColorMatrix(int rows, int columns, QWidget* parent)
    : SWMatrix(RadioMode, [] { return std::make_unique<KZColorButtonCell>(); }, rows, columns, parent)
{
    // Every cell starts without a colour, so none can be chosen before the
    // matrix has a list.
    for (platform::ButtonCell* cell : cells())
        static_cast<KZColorButtonCell*>(cell)->setColor(QColor());
}

KZColorMatrix::~KZColorMatrix() = default;

QString KZColorMatrix::userColorKey(const QColor& color)
{
    // Converting to RGB first gives RGB channels for a colour held in any spec, and %.0f rounds
    // each to a whole number: QColor(255, 128, 0) gives "255 128 0", so two picks of the same
    // colour share one key.
    const QColor rgb = color.toRgb();
    return QString::asprintf("%.0f %.0f %.0f", rgb.redF() * 255, rgb.greenF() * 255, rgb.blueF() * 255);
}

void KZColorMatrix::setColorList(std::shared_ptr<platform::ColorList> list)
{
    m_colorList = std::move(list);
    assignColors(m_frontMagnitude);
}

KZColorButtonCell* KZColorMatrix::colorCellAt(int row, int column) const
{
    return static_cast<KZColorButtonCell*>(cellAt(row, column));
}

void KZColorMatrix::setToolTipForCell(const QString& toolTip, const platform::ButtonCell* cell)
{
    // Empty tips are removed rather than stored, so toolTipForCell returns an empty string for
    // every cell without words.
    if (toolTip.isEmpty())
        m_toolTips.remove(cell);
    else
        m_toolTips.insert(cell, toolTip);
}

void KZColorMatrix::assignColors(bool)
{
    const QList<platform::ButtonCell*> all = cells();
    // A swatch's title is its key too: never drawn (the cell shows its image
    // only), it names the cell wherever a cell is known by its title.
    for (platform::ButtonCell* cell : all) {
        static_cast<KZColorButtonCell*>(cell)->setColor(QColor());
        cell->setTitle(QString());
        setToolTipForCell(QString(), cell);
    }
    const QStringList keys = m_colorList ? m_colorList->allKeys() : QStringList();
    // Only as many keys as there are cells are shown. Without front magnitude the keys are read
    // from the end: with keys A, B, C the first cell gets C, then B, then A, so the colour
    // appended last leads, and with more keys than cells the oldest are the ones left out.
    for (int k = 0; k < keys.size() && k < all.size(); ++k) {
        const QString& key = m_frontMagnitude ? keys[k] : keys[keys.size() - 1 - k];
        static_cast<KZColorButtonCell*>(all[k])->setColor(*m_colorList->colorWithKey(key));
        all[k]->setTitle(key);
        setToolTipForCell(m_holdsPickedColors ? KZColorWords::name(*m_colorList->colorWithKey(key)) : spokenKey(key),
                          all[k]);
    }
    update();
}

void KZColorMatrix::appendColor(const QColor& color)
{
    if (!color.isValid())
        return;
    if (!m_colorList)
        m_colorList = std::make_shared<platform::ColorList>(QString());
    const QString key = userColorKey(color);
    // Removing the key first makes a colour picked again move to the end of the list instead of
    // staying where it was.
    m_colorList->removeColorWithKey(key);
    m_colorList->setColorForKey(color, key);
    assignColors(m_frontMagnitude);
    const QList<platform::ButtonCell*> all = cells();
    const int last = int(all.indexOf(lastColorCell()));
    // The run's index becomes a place: index 12 in ten columns selects row 1, column 2; no
    // coloured cell, or no columns, selects nothing.
    if (last >= 0 && numberOfColumns() > 0)
        selectCell(last / numberOfColumns(), last % numberOfColumns());
}

void KZColorMatrix::editColor(QObject*)
{
    appendColor(platform::ColorPanel::shared().color());
}

KZColorButtonCell* KZColorMatrix::lastColorCell() const
{
    KZColorButtonCell* last = nullptr;
    for (platform::ButtonCell* cell : cells()) {
        auto* colorCell = static_cast<KZColorButtonCell*>(cell);
        if (!colorCell->color().isValid())
            break;
        last = colorCell;
    }
    return last;
}

QColor KZColorMatrix::selectedColor() const
{
    const auto* cell = static_cast<const KZColorButtonCell*>(selectedCell());
    return cell ? cell->color() : QColor();
}

QString KZColorMatrix::spokenKey(const QString& key)
{
    return key == QLatin1String("Transparant") ? tr("Transparent") : key;
}

QString KZColorMatrix::accessibleNameForCell(int row, int column) const
{
    // A swatch not filled yet still has a name to be found by.
    const QString name = toolTipForCell(cellAt(row, column));
    if (name.isEmpty())
        return cellAt(row, column) ? tr("Empty Swatch") : name;
    // A picked colour's key is its numbers: the swatch is named by its place.
    if (m_holdsPickedColors)
        return tr("Custom Color %1").arg(row * numberOfColumns() + column + 1);
    return name;
}

QString KZColorMatrix::accessibleDescriptionForCell(int row, int column) const
{
    const KZColorButtonCell* cell = colorCellAt(row, column);
    return cell && cell->color().isValid() ? KZColorWords::name(cell->color()) : QString();
}

bool KZColorMatrix::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        int row = -1, column = -1;
        const QString tip = getRowColumnForPoint(help->pos(), &row, &column) ? toolTipForCell(cellAt(row, column))
                                                                             : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this, cellFrame(row, column).toAlignedRect());
        // Returning true whether or not a tip shows keeps the base class from showing one of its
        // own; the cell's frame lets Qt hide the tip once the pointer leaves that cell.
        return true;
    }
    return SWMatrix::event(event);
}
