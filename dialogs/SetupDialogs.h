// SPDX-License-Identifier: MIT
// The desktop program's setup dialogs: installed as the export formats' dialog hooks at
// start-up, so an export whose settings ask for a dialog shows it modally. The command line
// and the library's tests install none, and their exports go on with the current settings.
#pragma once

namespace zandrel {

// Installs the PDF, Excel and RTF setup dialogs.
void InstallSetupDialogs();
// Removes them again (for tests that install them for a while).
void RemoveSetupDialogs();

}  // namespace zandrel
