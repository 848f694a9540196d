// SPDX-License-Identifier: MIT
// The fonts the forms were designed with, mapped to the closest fonts on this machine, and the
// red instruction memo the main menu and the selection window share.
#pragma once

#include <QFont>
#include <QStringList>

class QPlainTextEdit;
class QWidget;

namespace zandrel {

// "MS Sans Serif" is a Windows bitmap face; Liberation Sans (metric-compatible with Arial) is
// the nearest sans-serif here. Sizes are pixel heights, as the forms give them.
QFont FormFont(int pixelHeight = 16, bool bold = true, const char* family = "MS Sans Serif");

// A read-only memo in bold 13 pixel text on red, holding the lines.
QPlainTextEdit* NewInstructionMemo(QWidget* parent, const QStringList& lines);

}  // namespace zandrel
