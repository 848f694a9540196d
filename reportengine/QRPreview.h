// The preview: a modal window that shows prepared pages, zooms, pages, prints and saves, and
// the printing of a report or of saved pages onto a printer.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

#include "reportengine/QRPageSet.h"

class QLabel;
class QPrinter;
class QScrollArea;
class TQRPageView;

// Prints every page of the report in the printer's page range with a live pass.
void PrintReport(TQuickRep& report, QPrinter& printer);
// Prints saved pages in the printer's page range.
void PrintPages(const TQRPageSet& pages, QPrinter& printer);
// Sets the printer's paper, orientation and copies from the report (margins are the report's).
void SetUpPrinter(QPrinter& printer, double paperWidth, double paperLength, int copies);

class TQRPreviewWindow : public QDialog {
  Q_OBJECT

 public:
  // The report's pages; saving can export through the filter library.
  explicit TQRPreviewWindow(TQuickRep& report, QWidget* parent = nullptr);
  // Saved pages; they can be printed and saved again as a .QRP file.
  explicit TQRPreviewWindow(std::unique_ptr<TQRPageSet> pages, QWidget* parent = nullptr);
  ~TQRPreviewWindow() override;

  const TQRPageSet& Pages() const { return *pages_; }
  // 0-based.
  int CurrentPage() const { return current_; }
  void ShowPage(int index);
  void NextPage() { ShowPage(current_ + 1); }
  void PreviousPage() { ShowPage(current_ - 1); }

  // Scale of the page on screen, 1 = 100 %.
  double Scale() const { return scale_; }
  bool ZoomedToFit() const { return zoomState_ == qrZoomToFit; }
  void ZoomToFit();
  void ZoomToWidth();
  void SetZoom(int percent);
  void ZoomIn();
  void ZoomOut();

  // The save dialog's list: the engine's own format, then the library's filters (a window of
  // saved pages offers the engine's format only, since nothing is left to export from).
  QStringList SaveFilters() const;
  // Saves through the entry of SaveFilters() at filterIndex; adds the entry's extension when
  // the name has none. Errors go to the message service; returns whether the file was written.
  bool SaveAs(const std::string& fileName, int filterIndex);
  // The name SaveAs writes for fileName: with the entry's extension when it has none.
  std::string SaveFileName(const std::string& fileName, int filterIndex) const;
  // The status line: page, zoom and, after a save, "Saved N pages to FILE".
  QString StatusText() const;

 public slots:
  void Print();
  void Save();

 protected:
  // Keeps "zoom to fit" and "page width" fitted whenever the page area changes size.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  void ApplyZoom();
  void UpdateStatus();

  TQuickRep* report_ = nullptr;
  std::unique_ptr<TQRPageSet> pages_;
  int current_ = 0;
  double scale_ = 1;
  TQRZoomState zoomState_ = qrZoomToFit;
  QScrollArea* scroll_ = nullptr;
  TQRPageView* view_ = nullptr;
  QLabel* status_ = nullptr;
  QString saved_;
};
