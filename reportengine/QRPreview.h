// SPDX-License-Identifier: MIT
// The preview: a modal window that shows prepared pages, zooms, pages, prints and saves, and
// the printing of a report or of saved pages onto a printer. A report's pages are laid out on a
// thread of their own while the window shows those already there.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "reportengine/QRLayout.h"
#include "reportengine/QRPageSet.h"
#include "reportengine/QRPageSource.h"

class QFileSystemWatcher;
class QLabel;
class QPrinter;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QWheelEvent;
class QWidget;

namespace zandrel {

class TQRPageView;

// Prints every page of the report in the printer's page range with a live pass.
void PrintReport(TQuickRep& report, QPrinter& printer);
// Prints kept pages in the printer's page range. Both throw EQRReportError when a page cannot be
// read or printed.
void PrintPages(const TQRPageSource& pages, QPrinter& printer);
void PrintPages(const TQRPageSet& pages, QPrinter& printer);
// Sets the printer's paper, orientation and copies from the report (margins are the report's).
void SetUpPrinter(QPrinter& printer, double paperWidth, double paperLength, int copies);

// A saved report (.QRP) as a page source, read a page at a time as pages are shown. Opening
// checks the file's header and page frames; a page's drawing is checked when it is read.
// Throws EQRReportError naming the file and the fault.
std::unique_ptr<TQRPageSource> OpenSavedPages(const std::string& path);

// The preview window (TQuickRep::Preview opens one): the pages, a toolbar to page, zoom, print,
// save and open saved reports, and a status line. Made, shown (exec()) and destroyed on the GUI
// thread; every call below is for that thread. Errors of its buttons are shown as message
// boxes through the message service.
class TQRPreviewWindow : public QDialog {
  Q_OBJECT

 public:
  // The report's pages, laid out from now on; saving can export through the filter library.
  // The report must outlive the window and is not to be touched while LayoutComplete() is
  // false. Throws EQRReportError when the report's design is wrong.
  explicit TQRPreviewWindow(TQuickRep& report, QWidget* parent = nullptr);
  // Saved or kept pages, which the window owns; they can be printed and saved again as a .QRP
  // file.
  explicit TQRPreviewWindow(std::unique_ptr<TQRPageSource> pages, QWidget* parent = nullptr);
  explicit TQRPreviewWindow(std::unique_ptr<TQRPageSet> pages, QWidget* parent = nullptr);
  ~TQRPreviewWindow() override;

  // The pages there so far.
  const TQRPageSource& Pages() const;
  // No more pages will come: every page is laid out, or the layout was cancelled or failed.
  bool LayoutComplete() const;
  // Waits until LayoutComplete(), without letting events run (for callers that must have every
  // page: saving, tests).
  void FinishLayout();
  // Stops the layout after the page it is on; the pages so far stay shown.
  void CancelLayout();
  // The state of the report's layout; lsDone for saved pages.
  TQRLayoutState LayoutState() const;

  // The page shown, counted from 0.
  int CurrentPage() const { return current_; }
  // Shows a page (from 0); an index outside the pages there shows the first or the last.
  void ShowPage(int index);
  void NextPage() { ShowPage(current_ + 1); }
  void PreviousPage() { ShowPage(current_ - 1); }

  // Scale of the page on screen, 1 = 100 %.
  double Scale() const { return scale_; }
  // Whether the page is kept fitted whole into the window.
  bool ZoomedToFit() const { return zoomState_ == qrZoomToFit; }
  // Fits the whole page, or its width, into the window, and keeps it fitted as the window
  // changes size.
  void ZoomToFit();
  void ZoomToWidth();
  // A fixed scale in percent, 5 to 800 (other values are brought into that range).
  void SetZoom(int percent);
  // The next larger or smaller of the steps 10, 25, 50, 75, 100, 125, 150, 200, 300 and 400 %;
  // nothing beyond the last.
  void ZoomIn();
  void ZoomOut();

  // The save dialog's list: the engine's own format, then the library's filters (a window of
  // saved pages offers the engine's format only, since nothing is left to export from).
  QStringList SaveFilters() const;
  // Saves through the entry of SaveFilters() at filterIndex; adds the entry's extension when
  // the name has none. Waits for the layout first. Errors go to the message service; returns
  // whether the file was written.
  bool SaveAs(const std::string& fileName, int filterIndex);
  // The name SaveAs writes for fileName: with the entry's extension when it has none.
  std::string SaveFileName(const std::string& fileName, int filterIndex) const;
  // The status line: page (with "..." while more are being laid out), zoom and, after a save,
  // "Saved N pages to FILE".
  QString StatusText() const;

  // Shows the saved report at path: in this window when it shows saved pages, else in a window
  // of its own. Errors go to the message service; returns whether it was shown.
  bool OpenFile(const std::string& path);
  // Names the file the window shows in its title, when its pages carry no title of their own.
  void SetFileName(const std::string& path);

  // Watches the file the report's rows come from: when it is replaced, the window offers to
  // show the new rows, and Reload() calls reopen (with no layout running) to open them.
  void WatchDataFile(const std::string& path, std::function<void()> reopen);
  // True while the window offers to reload.
  bool ReloadOffered() const;
  // Calls reopen and lays the report out again from the first page; an error reopening is shown,
  // and the window then shows no pages.
  void Reload();

  // The folder and type the save and open dialogs start with: the last ones chosen in this run.
  static QString LastFolder();
  static QString LastSaveFilter();

 public slots:
  // The toolbar's buttons. Print waits for the layout, asks the print dialog and prints; Save
  // asks for a file and a format (confirming before it replaces a file) and calls SaveAs; Open
  // asks for a saved report and calls OpenFile. Each returns when its work is done or refused.
  void Print();
  void Save();
  void Open();

 protected:
  // Keeps "zoom to fit" and "page width" fitted whenever the page area changes size, and turns
  // the wheel into pages and zoom.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Closing stops the layout (the pages so far stay with the window until it goes).
  void done(int result) override;

 private:
  void Build();
  void StartLayout();
  void LayoutProgressed();
  void ApplyZoom();
  void UpdateStatus();
  void UpdatePageBox();
  bool Wheel(QWheelEvent& event);
  // Waits for the layout with a window saying so, which can give up waiting; returns whether
  // the layout has ended.
  bool WaitForLayout(const QString& before);
  void DataFileChanged();
  void UpdateTitle();

  TQuickRep* report_ = nullptr;
  std::unique_ptr<TQRBackgroundLayout> layout_;
  std::unique_ptr<TQRPageSource> pages_;
  std::atomic<bool> progressPosted_{false};
  bool failureShown_ = false;
  // The page count when the window last heard of the layout.
  int countShown_ = 0;
  int current_ = 0;
  double scale_ = 1;
  TQRZoomState zoomState_ = qrZoomToFit;
  int wheelTurn_ = 0;
  QScrollArea* scroll_ = nullptr;
  TQRPageView* view_ = nullptr;
  QSpinBox* pageBox_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QWidget* reloadBar_ = nullptr;
  QFileSystemWatcher* watcher_ = nullptr;
  std::string watched_;
  std::string watchedStamp_;
  std::function<void()> reopen_;
  QString saved_;
  QString fileName_;
};

}  // namespace zandrel
