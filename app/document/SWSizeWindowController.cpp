/*
 * Runs the sheet that asks for a new picture's size. loadWindow() builds the dialog and
 * windowDidLoad() wires it up: typing in either field calls textDidChange(), which selects the
 * matching preset in the pop-up, or Custom. Choosing a pop-up item calls changeSizeButton(), which
 * writes a preset's or the clipboard picture's size back into the fields. endSheet() checks the
 * size against SWCanvasSizeLimit and stores it in the user defaults before closing with 1. The
 * user defaults carry the last accepted size into the next sheet.
 */
#include "SWSizeWindowController.h"

#include "CHStringsTable.h"
#include "SWCanvasSizeLimit.h"
#include "SWImageTools.h"

#include "platform/appkit/Pasteboard.h"
#include "platform/foundation/UserDefaults.h"

#include <QClipboard>
#include <QFormLayout>
#include <QGuiApplication>
#include <QIntValidator>
#include <QStandardItemModel>
#include <QVBoxLayout>


namespace {
const QString kHorizontalSizeKey = QStringLiteral("HorizontalSize");
const QString kVerticalSizeKey = QStringLiteral("VerticalSize");

// Looks the key up in the "Localizable" strings table.
QString localized(const QString& key)
{
    return CHStringsTable::named(QStringLiteral("Localizable")).localizedString(key);
}

int fieldValue(const QLineEdit* field)
{
    if (!field)
        return 0;
    // An empty, unparsable or missing field counts as 0, so endSheet() judges such a size as 0.
    bool ok = false;
    const int value = field->text().trimmed().toInt(&ok);
    return ok ? value : 0;
}
} // namespace

SWSizeWindowController::SWSizeWindowController(QObject* parent)
    : SWSizeSheetController(parent)
{
}

SWSizeWindowController::~SWSizeWindowController()
{
    // The sheet is a child of the document's window while it runs; when
    // that window went first, so did the sheet.
    delete m_window.data();
}

QSize SWSizeWindowController::presetSize(int item)
{
    switch (item) {
    case Preset640x480Item:
        return {640, 480};
    case Preset800x600Item:
        return {800, 600};
    case Preset1024x768Item:
        return {1024, 768};
    case Preset1280x1024Item:
        return {1280, 1024};
    default:
        return {};
    }
}

void SWSizeWindowController::loadWindow()
{
    // Made without a parent; the destructor deletes it through m_window.
    auto* dialog = new QDialog;
    dialog->setObjectName(windowNibName());
    dialog->setWindowTitle(tr("Picture Size"));
    // The application's Quit closes this sheet (and only this one) first.
    dialog->setProperty("windowControllerClass", QStringLiteral("SWSizeWindowController"));

    auto* column = new QVBoxLayout(dialog);
    auto* form = new QFormLayout;
    m_sizeButton = new QComboBox(dialog);
    m_sizeButton->setObjectName(QStringLiteral("sizeButton"));
    m_widthField = new QLineEdit(dialog);
    m_widthField->setObjectName(QStringLiteral("widthField"));
    m_heightField = new QLineEdit(dialog);
    m_heightField->setObjectName(QStringLiteral("heightField"));
    for (QLineEdit* field : {m_widthField.data(), m_heightField.data()}) {
        // Typing is held to whole numbers from 0 to 999999. setText() is not checked by the
        // validator.
        field->setValidator(new QIntValidator(0, 999999, field));
        field->setAlignment(Qt::AlignRight);
    }
    form->addRow(tr("Width:"), m_widthField);
    form->addRow(tr("Height:"), m_heightField);
    form->addRow(tr("Size:"), m_sizeButton);
    column->addLayout(form);
    addRefusalAndButtons(dialog, column);

    // Cancel and OK take the focus only by Tab, so this chain is their only way in from the
    // keyboard.
    QWidget::setTabOrder(m_widthField, m_heightField);
    QWidget::setTabOrder(m_heightField, m_sizeButton);
    QWidget::setTabOrder(m_sizeButton, m_cancelButton);
    QWidget::setTabOrder(m_cancelButton, m_okButton);

    // Set before windowDidLoad(): setWidth() calls window(), which would otherwise load the window
    // a second time.
    m_window = dialog;
    windowDidLoad();
}

void SWSizeWindowController::windowDidLoad()
{
    // Connected before the fields are filled, so setWidth() and setHeight() already run
    // textDidChange().
    for (QLineEdit* field : {m_widthField.data(), m_heightField.data()})
        connect(field, &QLineEdit::textChanged, this, [this] { textDidChange(); });
    auto& defaults = platform::UserDefaults::standard();
    setWidth(defaults.integer(kHorizontalSizeKey));
    setHeight(defaults.integer(kVerticalSizeKey));
    rebuildSizeButton();
    connect(m_sizeButton, &QComboBox::activated, this, [this](int item) { changeSizeButton(item); });
    // Each clipboard change re-checks whether "From Pasteboard" can be chosen.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { validateSizeButton(); });
    // The earlier runs came before the pop-up had items, so the pop-up is matched to the fields
    // again here.
    textDidChange();
    m_widthField->setFocus();
    m_widthField->selectAll();
}

void SWSizeWindowController::rebuildSizeButton()
{
    // Keeps the pop-up's signals from reaching connected code while its items are rebuilt.
    const QSignalBlocker block(m_sizeButton);
    m_sizeButton->clear();
    m_sizeButton->addItem(localized(QStringLiteral("From Pasteboard")));
    m_sizeButton->addItem(localized(QStringLiteral("Custom")));
    // Two items come before it, so the separator becomes item 2 and the four presets land on items
    // 3 to 6, as SizeItem numbers them.
    m_sizeButton->insertSeparator(SeparatorItem);
    for (const char* key : {"640_480", "800_600", "1024_768", "1280_1024"})
        m_sizeButton->addItem(localized(QString::fromLatin1(key)));
    validateSizeButton();
}

void SWSizeWindowController::beginSheet(QWidget* documentWindow, std::function<void(int)> didEnd)
{
    window();
    // The clipboard may have changed while no window was loaded to hear it.
    validateSizeButton();
    showSheet(documentWindow, std::move(didEnd), m_widthField);
}

bool SWSizeWindowController::validateMenuItem(int item) const
{
    if (item == FromPasteboardItem)
        return platform::Pasteboard::general().hasImageType();
    return true;
}

void SWSizeWindowController::validateSizeButton()
{
    if (!m_sizeButton)
        return;
    // Items are disabled through the pop-up's item model; with any other model they stay as they
    // are.
    auto* model = qobject_cast<QStandardItemModel*>(m_sizeButton->model());
    if (!model)
        return;
    if (QStandardItem* item = model->item(FromPasteboardItem))
        item->setEnabled(validateMenuItem(FromPasteboardItem));
}

void SWSizeWindowController::changeSizeButton(int item)
{
    if (item == FromPasteboardItem) {
        const QImage picture = SWImageTools::readImageFromPasteboard(QGuiApplication::clipboard()->mimeData());
        // Without a readable picture the fields keep their numbers.
        if (picture.isNull())
            return;
        // Pixels, so the picture fits the new canvas exactly: sizes in points
        // would follow whatever resolution the copying program stamped on it
        // (96 dots per inch for most, which would leave a canvas a quarter
        // too small).
        setWidth(picture.width());
        setHeight(picture.height());
        return;
    }
    const QSize preset = presetSize(item);
    // Custom and the separator give an empty size and change nothing.
    if (preset.isEmpty())
        return;
    setWidth(preset.width());
    setHeight(preset.height());
}

void SWSizeWindowController::textDidChange()
{
    if (!m_sizeButton)
        return;
    const QSize typed(fieldValue(m_widthField), fieldValue(m_heightField));
    int item = CustomItem;
    // For example, 800 and 600 select item 4, while 800 and 601 leave Custom (item 1).
    for (int preset = Preset640x480Item; preset <= Preset1280x1024Item; ++preset) {
        if (presetSize(preset) == typed)
            item = preset;
    }
    // setCurrentIndex() does not emit activated, so this never calls changeSizeButton().
    const QSignalBlocker block(m_sizeButton);
    m_sizeButton->setCurrentIndex(item);
}

void SWSizeWindowController::endSheet(int tag)
{
    if (!m_window)
        return;
    if (tag == 1) {
        const QSize size(width(), height());
        if (!SWCanvasSizeLimit::allows(QSizeF(size))) {
            showRefusal(SWCanvasSizeLimit::refusalReason(QSizeF(size)));
            // The sheet stays open with the typed numbers so they can be corrected.
            return;
        }
        auto& defaults = platform::UserDefaults::standard();
        defaults.setValue(kHorizontalSizeKey, size.width());
        defaults.setValue(kVerticalSizeKey, size.height());
        // The refusal line is hidden before the sheet closes, so refusalMessage() is empty after a
        // successful OK.
        m_refusalLabel->hide();
        m_window->done(1);
        return;
    }
    m_window->done(0);
}

int SWSizeWindowController::width() const
{
    return fieldValue(m_widthField);
}

int SWSizeWindowController::height() const
{
    return fieldValue(m_heightField);
}

void SWSizeWindowController::setWidth(int width)
{
    // Loads the window if needed, so the fields exist even before the sheet is first shown.
    window();
    m_widthField->setText(QString::number(width));
}

void SWSizeWindowController::setHeight(int height)
{
    window();
    m_heightField->setText(QString::number(height));
}
