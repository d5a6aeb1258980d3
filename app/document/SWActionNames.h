#pragma once

#include <QString>

// The names by which the main menu's items (and the canvas's context menu)
// reach their handlers. Each is written once, here: the menus name their
// items by these, and the document and the application register their
// handlers under the same ones, so the two cannot drift apart. The
// platform's document answers the file commands under the same names; the
// ribbon panel's toggle is the ribbon window's (kToggleRibbonPanel).
namespace SWActionNames {
inline const QString kAboutMenuItemDidClick = QStringLiteral("aboutMenuItemDidClick:");
inline const QString kActualSize = QStringLiteral("actualSize:");
inline const QString kCopy = QStringLiteral("copy:");
inline const QString kCrop = QStringLiteral("crop:");
inline const QString kCut = QStringLiteral("cut:");
inline const QString kDelete = QStringLiteral("delete:");
inline const QString kFeedbackButtonDidClick = QStringLiteral("feedbackButtonDidClick:");
inline const QString kFlipHorizontal = QStringLiteral("flipHorizontal:");
inline const QString kFlipVertical = QStringLiteral("flipVertical:");
inline const QString kInvertColors = QStringLiteral("invertColors:");
inline const QString kNewDocument = QStringLiteral("newDocument:");
inline const QString kNewFromClipboard = QStringLiteral("newFromClipboard:");
inline const QString kOpenDocument = QStringLiteral("openDocument:");
inline const QString kOrderFrontColorPanel = QStringLiteral("orderFrontColorPanel:");
inline const QString kPaste = QStringLiteral("paste:");
inline const QString kPasteFrom = QStringLiteral("pasteFrom:");
inline const QString kPerformClose = QStringLiteral("performClose:");
inline const QString kPrintDocument = QStringLiteral("printDocument:");
inline const QString kQuit = QStringLiteral("quit:");
inline const QString kRaiseResizeSheet = QStringLiteral("raiseResizeSheet:");
inline const QString kRedoOperation = QStringLiteral("redoOperation:");
inline const QString kRevertDocumentToSaved = QStringLiteral("revertDocumentToSaved:");
inline const QString kRotate180 = QStringLiteral("rotate180:");
inline const QString kRotate90L = QStringLiteral("rotate90L:");
inline const QString kRotate90R = QStringLiteral("rotate90R:");
inline const QString kSaveDocument = QStringLiteral("saveDocument:");
inline const QString kSaveDocumentAs = QStringLiteral("saveDocumentAs:");
inline const QString kSelectAll = QStringLiteral("selectAll:");
inline const QString kSelectInvert = QStringLiteral("selectInvert:");
inline const QString kShowFontPanel = QStringLiteral("showFontPanel:");
inline const QString kShowPreferencePanel = QStringLiteral("showPreferencePanel:");
inline const QString kToggleGridShown = QStringLiteral("toggleGridShown:");
inline const QString kToggleToolbarShownAndValidate = QStringLiteral("toggleToolbarShownAndValidate:");
inline const QString kUndoOperation = QStringLiteral("undoOperation:");
inline const QString kZoomIn = QStringLiteral("zoomIn:");
inline const QString kZoomOut = QStringLiteral("zoomOut:");
} // namespace SWActionNames
