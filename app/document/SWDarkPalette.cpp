#include "SWDarkPalette.h"

#include "KZRibbonWindow.h"

#include <QApplication>

QPalette SWDarkPalette::make()
{
    const QColor window = KZRibbonWindow::kBackgroundColor;
    const QColor text(232, 232, 232);
    const QColor dimmed(140, 140, 140);
    QPalette palette(window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, window.darker(150));
    palette.setColor(QPalette::AlternateBase, window.darker(125));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, dimmed);
    palette.setColor(QPalette::Button, window.lighter(125));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(255, 110, 100));
    palette.setColor(QPalette::ToolTipBase, window.darker(170));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Highlight, QColor(48, 112, 198));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(110, 165, 255));
    palette.setColor(QPalette::LinkVisited, QColor(170, 140, 255));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, window.lighter(140));
    return palette;
}

void SWDarkPalette::applyToPanels()
{
    // By class: a widget inside one of these windows that has no palette of
    // its own class takes its window's, so the lists, fields and buttons of
    // a panel are dark with it. Menus opened from a panel are windows of
    // their own and stay light, as their dark icons need.
    const QPalette dark = make();
    for (const char* panel : {"QMessageBox", "QFileDialog", "QFontDialog", "QColorDialog"})
        QApplication::setPalette(dark, panel);
}
