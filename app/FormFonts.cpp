#include "app/FormFonts.h"

#include <cstring>

QFont FormFont(int pixelHeight, bool bold, const char* family) {
  const bool windowsFace = std::strcmp(family, "MS Sans Serif") == 0 || std::strcmp(family, "Arial") == 0;
  QFont font(windowsFace ? QString("Liberation Sans") : QString(family));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelHeight);
  font.setBold(bold);
  return font;
}
