#include "KZClickThroughTextField.h"

KZClickThroughTextField::KZClickThroughTextField(const QString& text, QWidget* parent)
    : QLineEdit(text, parent)
{
    // The window's search for the widget under a point passes over it to
    // its siblings behind (a mask would clip its own text away).
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
}
