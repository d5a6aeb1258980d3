#pragma once

#include <QLineEdit>

// A text field that never takes a click itself: a click on it reaches the
// control that lies behind it (a caption laid over a button, say). It still
// shows its text, and it can still be edited from the keyboard when code
// gives it the focus.
class KZClickThroughTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit KZClickThroughTextField(const QString& text = QString(), QWidget* parent = nullptr);
};
