// The fonts the forms were designed with, mapped to the closest fonts on this machine.
#pragma once

#include <QFont>

// "MS Sans Serif" is a Windows bitmap face; Liberation Sans (metric-compatible with Arial) is
// the nearest sans-serif here. Sizes are pixel heights, as the forms give them.
QFont FormFont(int pixelHeight = 16, bool bold = true, const char* family = "MS Sans Serif");
