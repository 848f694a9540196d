// SPDX-License-Identifier: MIT
// The Excel export's setup dialog: the document dialog without what worksheets cannot show,
// its lists narrowed to what the Excel writer takes, plus grid formatting and worksheet options.
#pragma once

#include "dialogs/DocumentExportDialog.h"

namespace zandrel {

class TzrExcelExportSettings;

// "Excel Export Setup", the dialog an Excel export shows when its settings ask for one. It
// edits the filter's TzrExcelExportSettings: the document dialog's options without hyperlinks,
// page colour and document information, a tiled background picture, BMP or Metafile pictures,
// and the grid and worksheet options on two more tabs, Formatting and Advanced.
class TzrExcelDlg : public TzrDocumentDlg {
  Q_OBJECT

 public:
  // A dialog over the parent, its controls built and its lists filled; set Filter before
  // showing it.
  explicit TzrExcelDlg(QWidget* parent = nullptr);

  // The document dialog's steps with this level's controls. FormShow selects BMP whatever the
  // settings hold. btnOKClick checks the spacings and grid dimensions in turn: one that is no
  // number or lies outside its range ("ColumnSpacing must be between -1 and 256") stops it
  // with that message and the focus on its edit, the entries before it already stored. In
  // continuous mode the page count is stored as 0.
  void ApplyCaptions() override;
  void FormShow() override;
  void btnOKClick() override;

  // The controls (see TzrMainDlg), with the settings they show and OK writes.

  TzrTabSheet* tsFormatting = nullptr;          // "Formatting", Formatting
  QLabel* lblColumnSpacing = nullptr;           // "Column Spacing"
  QLineEdit* edColumnSpacing = nullptr;         // ColumnSpacing, -1 (from positions) to 256
  QLabel* lblColumns = nullptr;                 // its unit, "Columns"
  QLabel* lblRowSpacing = nullptr;              // "Row Spacing"
  QLineEdit* edRowSpacing = nullptr;            // RowSpacing, -1 (from positions) to 65536
  QLabel* lblRows = nullptr;                    // its unit, "Rows"
  QGroupBox* gbDefaultGridDimensions = nullptr;  // "Default Grid Dimensions:", DefaultGridDimension
  QLabel* lblGridDimWidth = nullptr;            // "Width"
  QLineEdit* edGridDimWidth = nullptr;          // Width in characters, 0 to 256; digits and "."
  QLabel* lblChars = nullptr;                   // its unit, "Chars"
  QLabel* lblGridDimHeight = nullptr;           // "Height"
  QLineEdit* edGridDimHeight = nullptr;         // Height in points, 0 to 409; digits and "."
  QLabel* lblPoints = nullptr;                  // its unit, "Points"
  TzrTabSheet* tsAdvanced = nullptr;            // "Advanced", Preferences
  QCheckBox* chkContinuousMode = nullptr;       // ContinuousMode; disables the page count
  QLabel* lblPagePerWorkSheet = nullptr;        // "Pages Per Worksheet"
  QLineEdit* edPagePerWorkSheet = nullptr;      // PagesPerWorksheet, 0 for one worksheet; digits only
  QCheckBox* chkSetPageMargins = nullptr;       // SetPageMargins
  QCheckBox* chkAllTextInGeneralFormat = nullptr;  // AllTextInGeneralFormat
  QCheckBox* chkPrintGridLines = nullptr;       // PrintGridLines
  QCheckBox* chkSetPageBreaks = nullptr;        // SetPageBreaks

 public slots:
  // Continuous Mode: the page count is enabled only without it, greyed otherwise.
  void chkContinuousModeClick();

 protected:
  // The document dialog's lists narrowed: Tile only, BMP and Metafile, no rich text as rich
  // text.
  void FormCreate() override;

 private:
  void Build();
  TzrExcelExportSettings* ExcelSettings() const;
};

}  // namespace zandrel
