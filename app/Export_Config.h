// SPDX-License-Identifier: MIT
// Start-up of the export formats, and the export options the main form is designed with.
#pragma once

namespace zandrel {

class TzrExportFilterSettings;

// Creates each export format's process-wide settings object and registers the format with the
// report engine's filter library, so the preview's save dialog and `zandrel export` list it.
// Call once at program start, before any form; later calls do nothing.
void InitializeExportFormats();

// Registers a format whose settings are complete: applies their Visible value to the filter
// library. (Registering makes a filter, which must not meet settings still being constructed,
// so it cannot happen inside the settings' constructor.)
void RegisterExportFormat(TzrExportFilterSettings& settings);

// Applies the main form's export components to the formats' settings: PDF and Excel save at
// once, Excel opens the file afterwards, RTF asks with its setup dialog. The GUI's main form and
// the command line both call it once, after InitializeExportFormats.
void ConfigureMainFormExports();

// Each format's column of the main form's values, in app/Export_Config_<Format>.cpp.
void ConfigureMainFormPDFExport();
void ConfigureMainFormExcelExport();
void ConfigureMainFormRTFExport();

}  // namespace zandrel
