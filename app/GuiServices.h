// The desktop's message boxes and "Open" verb, installed when the main menu starts.
#pragma once

class QWidget;

// Installs QMessageBox as the message service and QDesktopServices as the shell's "Open";
// message boxes are parented to the active window.
void InstallGuiServices();
