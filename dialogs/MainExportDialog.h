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
  TzrTabSheet(QTabWidget* pages, const char* name);
  QWidget* Content() const { return widget(); }
  QVBoxLayout* Layout() const { return layout_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  QVBoxLayout* layout_;
};

// Accepts a text only when every character is one of the keys, so neither typing nor pasting
// can put anything else into the edit.
class TzrKeyFilter : public QValidator {
  Q_OBJECT

 public:
  TzrKeyFilter(const char* keys, QObject* parent) : QValidator(parent), keys_(keys) {}
  State validate(QString& input, int& position) const override;

 private:
  QString keys_;
};

// The rectangle that shows the background colour. A click (press and release at one point
// with the left button, or Space) asks for a new colour; a drag does nothing.
class TzrColorSwatch : public QFrame {
  Q_OBJECT

 public:
  explicit TzrColorSwatch(QWidget* parent);
  TColor Color() const { return color_; }
  void SetColor(TColor color);

 signals:
  // After every release: click says whether it was a click rather than a drag.
  void Released(bool click);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TColor color_ = clWhite;
  QPoint pressPosition_{-1, -1};
};

class TzrMainDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TzrMainDlg(QWidget* parent = nullptr);
  ~TzrMainDlg() override;

  // The filter being set up; its settings are what the dialog edits. Not owned.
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
  // picture, or says why it cannot.
  bool LoadBackgroundPicture(const std::string& path);

  QTabWidget* pcExport = nullptr;
  TzrTabSheet* tsMain = nullptr;
  QGroupBox* gbGeneral = nullptr;
  QGroupBox* gbPageRange = nullptr;
  QRadioButton* rbtnAll = nullptr;
  QRadioButton* rbtnPages = nullptr;
  QLineEdit* edPages = nullptr;
  QLabel* lblPageExample = nullptr;
  QCheckBox* chkOpenAfterGenerate = nullptr;
  QCheckBox* chkEMailAfterGenerate = nullptr;
  TzrTabSheet* tsBackground = nullptr;
  QLabel* lblBackgroundImage = nullptr;
  QFrame* pnlBackgroundImage = nullptr;
  TzrImage* imgBackgroundImage = nullptr;
  QPushButton* btnSelectImage = nullptr;
  QPushButton* btnImgPrvw = nullptr;
  QPushButton* btnClear = nullptr;
  QLabel* lblBackgroundDisplayType = nullptr;
  QComboBox* cbBackgroundDisplayType = nullptr;
  QLabel* lblBackgroundColor = nullptr;
  TzrColorSwatch* shpBackgroundColor = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QFileDialog* OpenPictureDialog = nullptr;
  QColorDialog* ColorDialog = nullptr;

 public slots:
  void rbtnAllClick();
  void rbtnPagesClick();
  void edPagesChange(const QString& text);
  void btnSelectImageClick();
  void btnClearClick();
  void btnImgPrvwClick();
  void shpBackgroundColorRelease(bool click);

 protected:
  // For the levels above: builds the controls but leaves FormCreate to the finished object.
  struct TDeferCreate {};
  TzrMainDlg(QWidget* parent, TDeferCreate);
  // Runs once, when the whole chain of forms is built: captions, list contents, first tab.
  virtual void FormCreate();

  void showEvent(QShowEvent* event) override;

  // Settings of the filter; null without one.
  TzrExportFilterSettings* FilterSettings() const;
  // Marks the click as accepted; the dialog closes with OK once the click handler returns.
  void CloseWithOK() { closeWithOK_ = true; }

  // A new tab with a scrolling sheet, before the dialog's own last tabs.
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
// Runs the pending events, shows the dialog modally and answers mrOk or mrCancel.
int ExecSetupDialog(TzrMainDlg& dialog, TzrExportFilter& filter);

}  // namespace zandrel
