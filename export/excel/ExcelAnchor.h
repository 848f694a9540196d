// SPDX-License-Identifier: MIT
// Where a page's drawings go on the worksheet's columns and rows: both workbook writers anchor
// a picture or a shape at a cell and an offset into it, taken from the widths and heights the
// worksheet really has.
#pragma once

#include <map>
#include <optional>
#include <set>

namespace zandrel {

// A cell of the worksheet (a column or a row) and a distance into it, in page pixels.
struct TzrSheetPlace {
  int Cell = 0;        // the column or row
  double Offset = 0;   // page pixels into it
  // Equal when both values are.
  bool operator==(const TzrSheetPlace&) const = default;
};

// The stretch of the page a drawing covers across: its left edge and its width, page pixels.
struct TzrSheetSpan {
  double X = 0;      // the left edge
  double Width = 0;  // the width
};

// The worksheet's columns as its drawings are laid on them. The worksheet widens a column to its
// widest text, so the page's uniform grid says nothing about where a column ends; what it keeps
// is the texts' own place: every text of a column starts at the column's left edge, wherever
// inside the column's stretch of the grid the page has it. A drawing is therefore placed by its
// page distance from the nearest text start left of it in the column it lies in (a picture
// above its caption lands above the caption's cell), and reaches as far over the following
// columns as it is wide.
class TzrSheetColumns {
 public:
  // Columns 0..lastColumn. Columns without a width of their own are defaultWidth page pixels
  // wide. With a pitch above 0 (columns from positions) column k starts on the page at k times
  // the pitch unless its text says otherwise; with 0 (columns numbered by their texts) only a
  // column's text gives it a place on the page.
  TzrSheetColumns(double defaultWidth, double pitch, int lastColumn);

  // A column's width on the worksheet, page pixels.
  void SetWidth(int column, double width);
  // A text of the column starts at that page pixel. With a pitch only a text inside the column's
  // own stretch of the grid counts: one the grid moved right, off a neighbour's column, says
  // nothing about where this column is.
  void AddText(int column, double x);

  // The column a page position lies in and the distance into it. A position left of every
  // column's start is at the start of column 0; one past a column's width goes on into the next.
  TzrSheetPlace Place(double x) const;
  // The place a page distance further right on the worksheet, over the columns' widths.
  TzrSheetPlace Advance(TzrSheetPlace from, double distance) const;
  // A column's width on the worksheet, page pixels (at least one pixel).
  double Width(int column) const;

 private:
  struct Column {
    std::optional<double> width;
    std::set<double> starts;  // of its texts, page pixels
  };
  // The page pixel the column starts at, if it has a place on the page.
  std::optional<double> Start(int column) const;
  // The page pixel the column's left edge stands for at page position x: its rightmost text
  // start at or left of x, else where the column starts.
  double EdgeBefore(int column, double x) const;

  double defaultWidth_;
  double pitch_;
  int lastColumn_;
  std::map<int, Column> columns_;
  int lastTextColumn_ = -1;  // the text AddText had last, to pass over repeats cheaply
  double lastTextX_ = 0;
};

// The rows of one page as its drawings are laid on them. With drawings the worksheet writes its
// rows' heights: a row without text is one grid row tall, a row with text as tall as its text
// needs, so the worksheet runs a little longer than the page wherever text stands. A drawing is
// therefore placed by its page distance from the text row nearest to its edge (a badge's outline
// stays around its label, a picture under its title) and reaches down over the rows' real
// heights as far as it is tall. Rows count from the page's first.
class TzrSheetRows {
 public:
  // Rows without a height of their own are defaultHeight page pixels tall; row k of the page's
  // grid starts at k times the pitch, until a text says where a row is.
  TzrSheetRows(double defaultHeight, double pitch);

  // A row's height on the worksheet, page pixels (the tallest set counts).
  void SetHeight(int row, double height);
  // A text of the row starts at that page pixel (the topmost counts).
  void AddText(int row, double y);

  // The row a page position lies in and the distance into it: measured from the nearest text
  // row's top, or from the grid's rows on a page without text. Never above row 0.
  TzrSheetPlace Place(double y) const;
  // The place a page distance further down (or up, when negative) over the rows' heights.
  TzrSheetPlace Advance(TzrSheetPlace from, double distance) const;
  // A row's height on the worksheet, page pixels (at least one pixel).
  double Height(int row) const;

 private:
  double defaultHeight_;
  double pitch_;
  std::map<int, double> heights_;
  std::map<int, double> textTops_;  // row -> page pixel of its topmost text
};

}  // namespace zandrel
