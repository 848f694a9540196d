// SPDX-License-Identifier: MIT
// The showcase report: a built-in three-page report on a small in-memory data set that uses
// every kind of item the export formats write (pictures, shapes, lines, framed and coloured
// text, a hyperlink, background colour and picture, aligned and non-Latin text), so a user can
// see what each format makes of them.
//
//   page 1  title band:    a JPEG, a bitmap and a metafile picture; rectangle, rounded
//                          rectangle, ellipse, hatched brushes, dashed and wide pens
//   page 2  detail band:   one line per row of the data set (Czech, Cyrillic, right-aligned
//                          and centred columns) under a column header
//   page 3  summary band:  lines of every kind, framed and coloured labels, a hyperlink,
//                          a coloured band; its lower part (ShowcaseFreeArea) is left free for
//                          further controls
#pragma once

#include <memory>

#include "platform/DataSet.h"
#include "reportengine/QuickRep.h"

namespace zandrel {

class TzrDocumentExportSettings;

// Where page 3 (the summary band) has room for more controls, in the band's report units.
struct TShowcaseArea {
  double Left, Top, Width, Height;
};
TShowcaseArea ShowcaseFreeArea();

// A one-line transparent label 6 mm high, the showcase's way of putting text on a band.
TQRLabel& AddShowcaseLabel(TQRCustomBand& band, const std::string& name, const std::string& caption,
                           double left, double top, double width, const TFont& font,
                           TAlignment alignment = taLeftJustify);

// The report form: never shown, it only holds the report and its rows.
class TShowcase_Report {
 public:
  TShowcase_Report();
  ~TShowcase_Report();

  // The rows: Name, City, Phone, Amount (currency), Status; set before the report.
  std::unique_ptr<TMemDataSet> Data;
  TQuickRep Report;
  TQRCustomBand& TitleBand;         // page 1
  TQRCustomBand& PageHeaderBand;    // the title line on every page
  TQRCustomBand& DetailBand;        // page 2, one print per row
  TQRCustomBand& SummaryBand;       // page 3
  TQRCustomBand& PageFooterBand;    // on every page
};

// The export options the showcase is saved with, on top of the format's configured ones:
// every item kind included, a background colour and a background picture, pictures at their
// own resolution, active hyperlinks and (Excel) the grid laid out by position. The previous values come back
// when the object goes.
class TShowcaseExportOptions {
 public:
  explicit TShowcaseExportOptions(TzrDocumentExportSettings& settings);
  ~TShowcaseExportOptions();
  TShowcaseExportOptions(const TShowcaseExportOptions&) = delete;
  TShowcaseExportOptions& operator=(const TShowcaseExportOptions&) = delete;

 private:
  struct Saved;
  TzrDocumentExportSettings& settings_;
  std::unique_ptr<Saved> saved_;
};

// The picture the showcase uses as the exports' background: a small pale tile.
TPicture ShowcaseBackgroundPicture();

}  // namespace zandrel
