/*
 * A colour-swatch button whose accessible description follows its colour: every change of colour,
 * namer or purpose rebuilds the description through describeColor.
 */
#include "KZColorButton.h"

#include "KZColorMatrix.h"
#include "KZColorWords.h"

KZColorButton::KZColorButton(QWidget* parent)
    : KZColorButton(KZColorButtonCell::defaultIdentifier(), parent)
{
}

KZColorButton::KZColorButton(const QString& identifier, QWidget* parent)
    : KZTexturalButton(std::make_unique<KZColorButtonCell>(), identifier, KZTexturalButtonCell::OnOff, parent)
{
    // The cell made its skin from the shared identifier before it had ours.
    if (identifier != KZColorButtonCell::defaultIdentifier() && !identifier.isEmpty())
        cell()->setTexturalSkin(std::make_unique<KZTexturalSkin>(identifier, KZEdgeInsets::automatic()));
    setImagePosition(platform::ButtonCell::ImageOnly);
    // Sets a description from the start; it is empty when there is no valid colour and no namer
    // answers.
    describeColor();
}

KZColorButtonCell* KZColorButton::colorCell() const
{
    // Null when the cell is of another type; the accessors below then answer an invalid colour or
    // do nothing.
    return dynamic_cast<KZColorButtonCell*>(cell());
}

QColor KZColorButton::color() const
{
    KZColorButtonCell* c = colorCell();
    return c ? c->color() : QColor();
}

void KZColorButton::setColor(const QColor& color)
{
    KZColorButtonCell* c = colorCell();
    if (!c)
        return;
    c->setColor(color);
    setEnabled(color.isValid());
    describeColor();
    update();
}

void KZColorButton::setColorNamer(ColorNamer namer)
{
    m_colorNamer = std::move(namer);
    describeColor();
}

void KZColorButton::setColorPurpose(const QString& purpose)
{
    m_colorPurpose = purpose;
    describeColor();
}

void KZColorButton::describeColor()
{
    const QColor c = color();
    QString name = m_colorNamer ? m_colorNamer(c) : QString();
    if (name.isEmpty() && c.isValid())
        name = KZColorWords::name(c);
    // The purpose is prefixed only when both it and the name are non-empty. Example: purpose
    // "Front color" and a namer answering "Cherry" give "Front color: Cherry".
    setAccessibleDescription(m_colorPurpose.isEmpty() || name.isEmpty() ? name
                                                                        : tr("%1: %2").arg(m_colorPurpose, name));
}
