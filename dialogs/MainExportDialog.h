// SPDX-License-Identifier: MIT
// The first level of the setup dialogs: the page range, the after-export actions and the
// background picture and colour, with the controls and helpers every level shares (the
// scrolling tab sheet, the colour swatch, the key filters of the edits).
#pragma once

#include <QColor>
#include <QDialog>
#include <QScrollArea>
#include <QString>
#include <QValidator>

#include <optional>
#include <string>

#include "platform/Color.h"
#include "platform/Graphics.h"

class QCheckBox;
class QColorDialog;
class QComboBox;
class QFileDialog;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QVBoxLayout;

namespace zandrel {

class TzrExportFilter;
class TzrExportFilterSettings;
class TzrImage;

// A tab of the dialogs. It scrolls when the screen is too small for the whole dialog (a
// laptop at double scale), and asks for the whole of its content otherwise.
class TzrTabSheet : public QScrollArea {
  Q_OBJECT

 public:
  // Appends itself to the pages as a tab without a caption (ApplyCaptions gives it one); the
  // name is its object name, and that of its content with "Content" added.
  TzrTabSheet(QTabWidget* pages, const char* name);
  // The widget the tab's controls go on, and its top-to-bottom layout.
  QWidget* Content() const { return widget(); }
  QVBoxLayout* Layout() const { return layout_; }
  // The whole content, so the dialog grows to show it unscrolled.
  QSize sizeHint() const override;
  // Small, so a small screen gets a scrolling sheet rather than a dialog past its edges.
  QSize minimumSizeHint() const override;

 private:
  QVBoxLayout* layout_;
};

// Accepts a text only when every character is one of the keys, so neither typing nor pasting
// can put anything else into the edit.
class TzrKeyFilter : public QValidator {
  Q_OBJECT

 public:
  // The characters allowed (dlg::kPageListKeys, kDecimalKeys, kDigitKeys); the parent, the
  // edit as a rule, owns the filter.
  TzrKeyFilter(const char* keys, QObject* parent) : QValidator(parent), keys_(keys) {}
  // Acceptable or Invalid, never Intermediate: deleting is always accepted, and what the edit
  // holds is checked again where it is stored.
  State validate(QString& input, int& position) const override;

 private:
  QString keys_;
};

// The rectangle that shows the background colour. A click (press and release at one point
// with the left button, or Space) asks for a new colour; a drag does nothing.
class TzrColorSwatch : public QFrame {
  Q_OBJECT

 public:
  // A white swatch that takes the focus and shows a pointing hand.
  explicit TzrColorSwatch(QWidget* parent);
  // The colour shown; setting it repaints.
  TColor Color() const { return color_; }
  void SetColor(TColor color);

 signals:
  // After every release: click says whether it was a click rather than a drag.
  void Released(bool click);

 protected:
  // Paints the colour, with a dotted frame while it has the focus; the press, the release and
  // Space make Released.
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TColor color_ = clWhite;
  QPoint pressPosition_{-1, -1};
};

// The first level of the setup dialogs, and the base of every format's dialog (TzrPDFDlg,
// TzrExcelDlg, TzrRTFDlg), which is what a user is shown. The life of one: built with its lists
// filled (FormCreate), Filter set and shown modally (ExecSetupDialog), filled from the filter's
// settings each time it is shown (FormShow); OK writes the controls back, level by level
// (btnOKClick), and closes only when every level accepted what it stored; Cancel writes
// nothing. A rejected OK may have stored a level's values already. GUI thread only.
class TzrMainDlg : public QDialog {
  Q_OBJECT

 public:
  // A dialog over the parent (none: a window of its own), its controls built and its lists
  // filled; set Filter before showing it.
  explicit TzrMainDlg(QWidget* parent = nullptr);
  ~TzrMainDlg() override;

  // The filter being set up; its settings are what the dialog edits. Not owned; it must
  // outlive the dialog's showing. Without one the dialog shows its defaults and OK only
  // closes it.
  TzrExportFilter* Filter = nullptr;

  // Sets the captions from the text table and widens the check boxes to their captions.
  virtual void ApplyCaptions();
  // Fills the controls from the settings; runs each time the dialog is shown.
  virtual void FormShow();
  // Writes the controls into the settings; the dialog closes with OK only when every level
  // accepted what it stored.
  virtual void btnOKClick();

  // The background picture the dialog holds (the image control's picture).
  const TPicture& BackgroundPicture() const;
  void SetBackgroundPicture(const TPicture& picture);
  // What a confirmed picture dialog does with the chosen file: loads it as the background
  // picture, or says why it cannot in an error box and answers false (not a regular file,
  // larger than 256 MiB, or no picture it can read).
  bool LoadBackgroundPicture(const std::string& path);

  // The controls, public as on a designed form: the levels above and the tests reach them by
  // these names, and the dialog owns them. Each says the setting it shows and OK writes. The
  // lists hold the setting's enumeration value as each item's data (SelectObject).

  QTabWidget* pcExport = nullptr;          // the tabs: Preferences, Background, then the levels'
  TzrTabSheet* tsMain = nullptr;           // "Preferences"
  QGroupBox* gbGeneral = nullptr;          // the levels above add their check boxes to it
  QGroupBox* gbPageRange = nullptr;        // "Page Range:"
  QRadioButton* rbtnAll = nullptr;         // every page: OK stores an empty Pages
  QRadioButton* rbtnPages = nullptr;       // OK stores edPages as Pages and sets RestrictToPages
  QLineEdit* edPages = nullptr;            // the list, as 1,3,5-12; takes digits, "," and "-"
  QLabel* lblPageExample = nullptr;        // how the list is written
  QCheckBox* chkOpenAfterGenerate = nullptr;   // Preferences.OpenAfterGenerate
  QCheckBox* chkEMailAfterGenerate = nullptr;  // Preferences.EMailAfterGenerate; shown only with OnEMail

  TzrTabSheet* tsBackground = nullptr;     // "Background"; the format dialogs read and write its values
  QLabel* lblBackgroundImage = nullptr;    // "Background Image"
  QFrame* pnlBackgroundImage = nullptr;    // the sunken frame around the picture
  TzrImage* imgBackgroundImage = nullptr;  // BackgroundImage, stretched over the frame
  QPushButton* btnSelectImage = nullptr;   // asks for a picture file
  QPushButton* btnImgPrvw = nullptr;       // shows the picture at its own size; needs a picture
  QPushButton* btnClear = nullptr;         // removes the picture; needs one
  QLabel* lblBackgroundDisplayType = nullptr;     // "Background Display Type"; needs a picture
  QComboBox* cbBackgroundDisplayType = nullptr;   // BackgroundImageDisplayType; needs a picture
  QLabel* lblBackgroundColor = nullptr;           // "Background Color"; only the PDF dialog shows it
  TzrColorSwatch* shpBackgroundColor = nullptr;   // BackgroundColor; a click asks for a colour

  QPushButton* btnOK = nullptr;            // the default button: btnOKClick, then closes if accepted
  QPushButton* btnCancel = nullptr;        // closes and writes nothing
  QFileDialog* OpenPictureDialog = nullptr;  // Select Image's dialog: an existing .bmp, .png or .jpg
  QColorDialog* ColorDialog = nullptr;       // the swatch's dialog

 public slots:
  // All Pages: empties the page list.
  void rbtnAllClick();
  // Pages: puts the focus in the page list.
  void rbtnPagesClick();
  // A typed list checks Pages; an emptied one checks All Pages and takes the focus there.
  void edPagesChange(const QString& text);
  // Asks for a picture file and loads it (LoadBackgroundPicture).
  void btnSelectImageClick();
  // Removes the picture and disables the controls that need one.
  void btnClearClick();
  // Shows the picture in the preview window, modally.
  void btnImgPrvwClick();
  // After a release on the swatch: a click (not a drag) asks for a colour, and a confirmed one
  // becomes the swatch's.
  void shpBackgroundColorRelease(bool click);

 protected:
  // For the levels above: builds the controls but leaves FormCreate to the finished object.
  struct TDeferCreate {};
  TzrMainDlg(QWidget* parent, TDeferCreate);
  // Runs once, when the whole chain of forms is built: captions, list contents, first tab.
  virtual void FormCreate();

  // Each time the program shows the dialog (not when the window system shows it again): fills
  // the controls (FormShow) and fits the dialog to the screen.
  void showEvent(QShowEvent* event) override;

  // Settings of the filter; null without one.
  TzrExportFilterSettings* FilterSettings() const;
  // Marks the click as accepted; the dialog closes with OK once the click handler returns.
  void CloseWithOK() { closeWithOK_ = true; }

  // A new tab with a scrolling sheet, after the tabs already there.
  TzrTabSheet* AddTab(const char* name);
  // The layout of gbGeneral, where the levels above add their check boxes.
  QVBoxLayout* GeneralLayout() const { return generalLayout_; }
  // The layout of the background tab's lower rows (display type, colour).
  QGridLayout* BackgroundLayout() const { return backgroundLayout_; }
  // Enables the preview, clear and display type controls when there is a picture.
  void UpdateBackgroundControls();
  // Makes the focus chain follow the layouts: the tabs, each sheet's controls top to bottom
  // and left to right, then OK and Cancel.
  void OrderTabs();
  // Sizes the dialog to its content (at least the designed client area) within the screen,
  // centred on it.
  void FitToScreen();
  // The client area the form was designed with.
  QSize designSize_;

 private:
  void Build();
  void OnOKClicked();

  QVBoxLayout* generalLayout_ = nullptr;
  QGridLayout* backgroundLayout_ = nullptr;
  bool closeWithOK_ = false;
  bool shown_ = false;
};

// --- Helpers every level uses ------------------------------------------------------------------

// Gives a widget its control name and returns it.
template <typename W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}
// Widens a check box or radio button to its caption in the form's font plus the margin.
void WidenToCaption(QWidget* button, const QString& caption);
// A caption without its access-key marker.
QString PlainCaption(const QString& caption);
// Selects the item whose object equals the value; none when no item has it.
void SelectObject(QComboBox* list, int value);
// The selected item's object; empty when nothing is selected.
std::optional<int> SelectedObject(const QComboBox* list);
// Appends an item with its object.
void AddItem(QComboBox* list, const QString& text, int object);
// Removes the item whose object equals the value.
void RemoveObject(QComboBox* list, int value);
// Window colour when enabled, inactive-border colour when not.
void SetEditColor(QWidget* edit, bool enabled);
// The whole number in a digits-only edit; when it is none (empty, or too large) the error box
// names the field, the focus goes to the edit and nothing is returned.
std::optional<long long> EditNumber(QLineEdit* edit, const QString& fieldCaption);
// Sets the dialog's Filter, lets what waits to be painted be painted, shows the dialog modally
// and answers mrOk (closed with OK) or mrCancel (Cancel, or the window closed).
int ExecSetupDialog(TzrMainDlg& dialog, TzrExportFilter& filter);

}  // namespace zandrel
