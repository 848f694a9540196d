// SPDX-License-Identifier: MIT
#include "dialogs/SetupDialogs.h"

#include <QApplication>

#include "dialogs/ExcelSetupDialog.h"
#include "dialogs/PdfSetupDialog.h"
#include "dialogs/RtfSetupDialog.h"
#include "export/ReportExport.h"

namespace zandrel {

namespace {

constexpr const char* kFilterClasses[] = {"TzrPDFExportFilter", "TzrExcelExportFilter", "TzrRTFExportFilter"};

// The window that asked for the export (the preview) keeps the dialog above it.
QWidget* DialogParent() { return QApplication::activeWindow(); }

template <typename Dialog>
TzrSetupDialogHook Hook() {
  return [](TzrExportFilter& filter) {
    Dialog dialog(DialogParent());
    return ExecSetupDialog(dialog, filter);
  };
}

}  // namespace

void InstallSetupDialogs() {
  // The indexes must follow the order of kFilterClasses.
  SetSetupDialogHook(kFilterClasses[0], Hook<TzrPDFDlg>());
  SetSetupDialogHook(kFilterClasses[1], Hook<TzrExcelDlg>());
  SetSetupDialogHook(kFilterClasses[2], Hook<TzrRTFDlg>());
}

void RemoveSetupDialogs() {
  // An empty hook replaces the installed one.
  for (const char* filterClass : kFilterClasses) SetSetupDialogHook(filterClass, {});
}

}  // namespace zandrel
