#include "SWSizeSheetController.h"

#include "platform/appkit/Beep.h"
#include "platform/appkit/Sheet.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

SWSizeSheetController::SWSizeSheetController(QObject* parent)
    : QObject(parent)
{
}

QDialog* SWSizeSheetController::window()
{
    if (!m_window)
        loadWindow();
    return m_window;
}

void SWSizeSheetController::addRefusalAndButtons(QDialog* dialog, QVBoxLayout* column)
{
    m_refusalLabel = new QLabel(dialog);
    m_refusalLabel->setObjectName(QStringLiteral("refusalMessage"));
    m_refusalLabel->setWordWrap(true);
    m_refusalLabel->hide();
    column->addWidget(m_refusalLabel);

    auto* buttons = new QDialogButtonBox(dialog);
    m_cancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    m_okButton = buttons->addButton(QDialogButtonBox::Ok);
    m_okButton->setDefault(true);
    // A click on a button leaves the focus in the field being typed in, so
    // the button's own action ends that editing: a number the field must
    // correct shows its alert, and then the sheet goes on with the corrected
    // number instead of losing the click to the alert. Tab still reaches them.
    m_okButton->setFocusPolicy(Qt::TabFocus);
    m_cancelButton->setFocusPolicy(Qt::TabFocus);
    column->addWidget(buttons);
    connect(m_okButton, &QPushButton::clicked, this, [this] { endSheet(1); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { endSheet(0); });
}

void SWSizeSheetController::showSheet(QWidget* documentWindow, std::function<void(int)> didEnd, QLineEdit* firstField)
{
    QDialog* sheet = window();
    m_refusalLabel->clear();
    m_refusalLabel->hide();
    platform::Sheet::begin(sheet, documentWindow, std::move(didEnd));
    firstField->setFocus();
    firstField->selectAll();
}

QString SWSizeSheetController::refusalMessage() const
{
    return m_refusalLabel && !m_refusalLabel->isHidden() ? m_refusalLabel->text() : QString();
}

void SWSizeSheetController::showRefusal(const QString& reason)
{
    platform::Beep::play();
    if (!m_refusalLabel)
        return;
    m_refusalLabel->setText(reason);
    m_refusalLabel->setVisible(!reason.isEmpty());
}
