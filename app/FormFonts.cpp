// SPDX-License-Identifier: MIT
#include "app/FormFonts.h"

#include <QPlainTextEdit>

#include <cstring>

namespace zandrel {

QFont FormFont(int pixelHeight, bool bold, const char* family) {
  const bool windowsFace = std::strcmp(family, "MS Sans Serif") == 0 || std::strcmp(family, "Arial") == 0;
  QFont font(windowsFace ? QString("Liberation Sans") : QString(family));
  // If the family is not installed, Qt picks another sans-serif face.
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelHeight);
  font.setBold(bold);
  return font;
}

QPlainTextEdit* NewInstructionMemo(QWidget* parent, const QStringList& lines) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setPlainText(lines.join('\n'));
  memo->setReadOnly(true);
  // Help to read, not a control: Tab passes it by.
  memo->setFocusPolicy(Qt::NoFocus);
  memo->setFont(FormFont(13, true));
  memo->setStyleSheet("QPlainTextEdit { background: red; color: black; }");
  return memo;
}

}  // namespace zandrel
