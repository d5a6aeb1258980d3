#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <functional>

class QVBoxLayout;

// What the two sheets that ask for a picture size share: the window made on
// first use, the line below the fields that says why OK was refused, and the
// Cancel and OK buttons that end the sheet.
class SWSizeSheetController : public QObject {
    Q_OBJECT
public:
    // The sheet's window, made on first call.
    QDialog* window();
    bool isWindowLoaded() const { return m_window != nullptr; }

    // tag 1: OK, which the sheet may refuse; any other tag: Cancel.
    virtual void endSheet(int tag) = 0;

    QPushButton* okButton() const { return m_okButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    // Why the last OK was refused; empty when it was not.
    QString refusalMessage() const;

protected:
    explicit SWSizeSheetController(QObject* parent);

    // Makes m_window. Each sheet deletes it in its own destructor, while the
    // controls' connections still reach a whole sheet.
    virtual void loadWindow() = 0;
    // Puts the refusal line and the Cancel and OK buttons below the fields
    // in the dialog's column.
    void addRefusalAndButtons(QDialog* dialog, QVBoxLayout* column);
    // Shows the sheet on the window without the last refusal, with the
    // focus on firstField and its text selected.
    void showSheet(QWidget* documentWindow, std::function<void(int)> didEnd, QLineEdit* firstField);
    // Says why OK was refused, below the fields.
    void showRefusal(const QString& reason);

    QPointer<QDialog> m_window;
    QPointer<QLabel> m_refusalLabel;
    QPointer<QPushButton> m_okButton;
    QPointer<QPushButton> m_cancelButton;
};
