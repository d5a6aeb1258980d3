/*
 * Builds the resize dialog and converts between the percent and pixel units. beginSheet loads the
 * dialog through window() and then shows it. Each Show event runs windowDidBecomeKey, which resets
 * the new size to the current one. Choosing a unit runs changeUnits, which re-expresses the
 * pending size in that unit. endSheet checks the typed values and stores the result in m_newSize
 * only when it is accepted. These methods share three pieces of state: m_originalSize, m_newSize
 * and m_selectedUnit.
 */
#include "SWResizeWindowController.h"

#include "SWCanvasSizeLimit.h"

#include <QLabel>
#include <QEvent>
#include <QGridLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Percent: two fraction digits, up to a thousandfold. Pixels: whole numbers
// up to the longest side a canvas may have.
constexpr double kMinimumPercent = 0.01;
constexpr double kMaximumPercent = 100000;
} // namespace

SWResizeWindowController::SWResizeWindowController(QObject* parent)
    : SWSizeSheetController(parent)
{
}

SWResizeWindowController::~SWResizeWindowController()
{
    // Deleting a null pointer does nothing, so a controller whose sheet was never loaded is
    // destroyed without trouble.
    delete m_window.data();
}

void SWResizeWindowController::loadWindow()
{
    // The dialog has no parent, so nothing else deletes it; the destructor does.
    auto* dialog = new QDialog;
    dialog->setObjectName(windowNibName());
    dialog->setWindowTitle(title());

    auto* column = new QVBoxLayout(dialog);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Current size:"), dialog), 0, 0, 1, 4);
    grid->addWidget(new QLabel(tr("Width:"), dialog), 1, 0);
    m_widthFieldOriginal = new QLabel(dialog);
    m_widthFieldOriginal->setObjectName(QStringLiteral("widthFieldOriginal"));
    grid->addWidget(m_widthFieldOriginal, 1, 1);
    grid->addWidget(new QLabel(tr("Height:"), dialog), 2, 0);
    m_heightFieldOriginal = new QLabel(dialog);
    m_heightFieldOriginal->setObjectName(QStringLiteral("heightFieldOriginal"));
    grid->addWidget(m_heightFieldOriginal, 2, 1);
    grid->addWidget(new QLabel(tr("pixels"), dialog), 1, 2);
    grid->addWidget(new QLabel(tr("pixels"), dialog), 2, 2);

    auto* newSize = new QLabel(tr("New size:"), dialog);
    grid->addWidget(newSize, 3, 0, 1, 2);
    m_unitButton = new QComboBox(dialog);
    // Each label names the control beside it, for accessibility clients.
    newSize->setBuddy(m_unitButton);
    m_unitButton->setObjectName(QStringLiteral("unitButton"));
    m_unitButton->addItems({tr("Percent"), tr("Pixels")});
    grid->addWidget(m_unitButton, 3, 2, 1, 2);
    auto* newWidth = new QLabel(tr("Width:"), dialog);
    grid->addWidget(newWidth, 4, 0);
    m_widthFieldNew = new VTRNumericTextField(dialog);
    newWidth->setBuddy(m_widthFieldNew);
    m_widthFieldNew->setObjectName(QStringLiteral("widthFieldNew"));
    grid->addWidget(m_widthFieldNew, 4, 1);
    m_widthUnits = new QLabel(dialog);
    m_widthUnits->setObjectName(QStringLiteral("widthUnits"));
    grid->addWidget(m_widthUnits, 4, 2);
    auto* newHeight = new QLabel(tr("Height:"), dialog);
    grid->addWidget(newHeight, 5, 0);
    m_heightFieldNew = new VTRNumericTextField(dialog);
    newHeight->setBuddy(m_heightFieldNew);
    m_heightFieldNew->setObjectName(QStringLiteral("heightFieldNew"));
    grid->addWidget(m_heightFieldNew, 5, 1);
    m_heightUnits = new QLabel(dialog);
    m_heightUnits->setObjectName(QStringLiteral("heightUnits"));
    grid->addWidget(m_heightUnits, 5, 2);
    column->addLayout(grid);
    addRefusalAndButtons(dialog, column);
    // activated fires only on a user choice, not on setCurrentIndex, so this path runs only when
    // the user picks a unit.
    connect(m_unitButton, &QComboBox::activated, this, [this](int unit) {
        m_selectedUnit = unit;
        changeUnits();
    });

    QWidget::setTabOrder(m_widthFieldNew, m_heightFieldNew);
    QWidget::setTabOrder(m_heightFieldNew, m_unitButton);
    QWidget::setTabOrder(m_unitButton, m_cancelButton);
    QWidget::setTabOrder(m_cancelButton, m_okButton);

    // Return in a field hands the focus back here.
    VTRNumericTextField::setInitialFirstResponder(dialog, m_widthFieldNew);
    m_window = dialog;
    // The filter catches every Show of the dialog, so the fields are reset each time the sheet
    // appears, not only the first time.
    dialog->installEventFilter(this);
    {
        // The combo is synchronised to the stored unit without notifying any listener of index
        // changes.
        const QSignalBlocker block(m_unitButton);
        m_unitButton->setCurrentIndex(m_selectedUnit);
    }
    // This must follow the creation of the fields, because configureFieldsForUnit returns early
    // while either field is missing.
    configureFieldsForUnit();
}

void SWResizeWindowController::setScales(bool scales)
{
    m_scales = scales;
    if (m_window)
        m_window->setWindowTitle(title());
}

QString SWResizeWindowController::title() const
{
    return m_scales ? tr("Resize Picture") : tr("Canvas Size");
}

void SWResizeWindowController::setSelectedUnit(int unit)
{
    m_selectedUnit = unit;
    if (m_unitButton) {
        const QSignalBlocker block(m_unitButton);
        // Any unit other than PixelsUnit is shown as Percent in the combo, while m_selectedUnit
        // keeps the raw value; windowDidBecomeKey and changeUnits then fill in nothing for such a
        // value.
        m_unitButton->setCurrentIndex(unit == PixelsUnit ? PixelsUnit : PercentUnit);
    }
}

void SWResizeWindowController::configureFieldsForUnit()
{
    if (!m_widthFieldNew || !m_heightFieldNew)
        return;
    // In pixels, the fields take whole numbers from 1 up to the canvas limit; in percent, they
    // take fractions from 0.01 up to 100000.
    const bool pixels = m_selectedUnit == PixelsUnit;
    for (VTRNumericTextField* field : {m_widthFieldNew.data(), m_heightFieldNew.data()}) {
        field->setAllowsFloats(!pixels);
        field->setMinimumValue(pixels ? 1 : kMinimumPercent);
        field->setMaximumValue(pixels ? SWCanvasSizeLimit::kMaximumSide : kMaximumPercent);
    }
    const QString unit = pixels ? tr("pixels") : tr("percent");
    m_widthUnits->setText(unit);
    m_heightUnits->setText(unit);
}

void SWResizeWindowController::showNewValues(double width, double height)
{
    configureFieldsForUnit();
    m_widthFieldNew->updateCurrentValueOnlyNeeded(width);
    m_heightFieldNew->updateCurrentValueOnlyNeeded(height);
}

void SWResizeWindowController::beginSheet(QWidget* documentWindow, std::function<void(int)> didEnd)
{
    // Loading the window first guarantees that m_widthFieldNew exists before it is handed to
    // showSheet.
    window();
    showSheet(documentWindow, std::move(didEnd), m_widthFieldNew);
}

bool SWResizeWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: while the sheet is being destroyed it is no dialog any more.
    if (event->type() == QEvent::Show && watched == m_window.data())
        windowDidBecomeKey();
    return QObject::eventFilter(watched, event);
}

void SWResizeWindowController::windowDidBecomeKey()
{
    window();
    // The current size is shown truncated to whole pixels.
    m_widthFieldOriginal->setText(QString::number(int(m_originalSize.width())));
    m_heightFieldOriginal->setText(QString::number(int(m_originalSize.height())));
    m_newSize = m_originalSize;
    // With an original size of 800×600, the fields start at 800 and 600 in pixels, or at 100 and
    // 100 in percent.
    if (m_selectedUnit == PixelsUnit)
        showNewValues(m_newSize.width(), m_newSize.height());
    else if (m_selectedUnit == PercentUnit)
        showNewValues(100, 100);
}

void SWResizeWindowController::changeUnits()
{
    window();
    if (m_selectedUnit == PixelsUnit) {
        showNewValues(m_newSize.width(), m_newSize.height());
    } else if (m_selectedUnit == PercentUnit) {
        // For example, an original width of 800 and a new width of 400 give 50. A zero original
        // side falls back to 100 instead of dividing by zero.
        const double w = m_originalSize.width() > 0 ? m_newSize.width() * 100 / m_originalSize.width() : 100;
        const double h = m_originalSize.height() > 0 ? m_newSize.height() * 100 / m_originalSize.height() : 100;
        showNewValues(w, h);
    }
}

void SWResizeWindowController::endSheet(int tag)
{
    if (!m_window)
        return;
    // Any tag other than 1 closes the sheet with code 0 and leaves m_newSize as it was.
    if (tag != 1) {
        m_window->done(0);
        return;
    }
    // What is still being typed counts: its editing ends now.
    for (VTRNumericTextField* field : {m_widthFieldNew.data(), m_heightFieldNew.data()}) {
        if (field->hasFocus())
            field->textDidEndEditing();
    }
    // Ending the edit runs the field's own handlers, so the window is checked again before it is
    // used.
    if (!m_window)
        return;
    const double w = m_widthFieldNew->currentValue();
    const double h = m_heightFieldNew->currentValue();
    // The negated comparisons also reject NaN. Such values are refused with the reason given for a
    // 0×0 size.
    if (!(w > 0) || !(h > 0)) {
        showRefusal(SWCanvasSizeLimit::refusalReason(QSizeF(0, 0)));
        return;
    }
    QSizeF size;
    // Pixel values are truncated. Percent values are applied to the original size and then
    // truncated: for example, 50 % of a width of 801 gives 400.5, which becomes 400.
    if (m_selectedUnit == PixelsUnit)
        size = QSizeF(std::trunc(w), std::trunc(h));
    else
        size = QSizeF(std::trunc(m_originalSize.width() * w / 100), std::trunc(m_originalSize.height() * h / 100));
    // A small percentage of a small picture would leave no pixel at all.
    if (!SWCanvasSizeLimit::allows(size)) {
        showRefusal(SWCanvasSizeLimit::refusalReason(size));
        return;
    }
    // The new size is stored only on an accepted result, which is what width() and height() later
    // report.
    m_newSize = size;
    // This hides any refusal message left over from an earlier attempt before the dialog closes
    // with code 1.
    m_refusalLabel->hide();
    m_window->done(1);
}
