// SPDX-License-Identifier: MIT
#include "dialogs/MainExportDialog.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <filesystem>

#include "dialogs/DialogConstants.h"
#include "dialogs/ImagePreviewDialog.h"
#include "export/ExportUtils.h"
#include "export/ReportExport.h"
#include "platform/Font.h"
#include "platform/Services.h"
#include "platform/TextMetrics.h"

namespace zandrel {

namespace {

// Room the window manager's frame and panels take from the screen.
constexpr int kFrameRoomWidth = 16;
// FitToScreen sizes the client area, so the frame and title bar come on top. On a work area of
// 1366 by 768 the dialog gets at most 1350 by 720.
constexpr int kFrameRoomHeight = 48;
// Background pictures larger than this are refused before they are read.
constexpr std::uintmax_t kMaxPictureBytes = 256u << 20;

// The size is set in pixels, so this font does not grow with the screen's dots per inch. The style
// hint picks a sans-serif substitute when the named face is not installed.
QFont FormQFont() {
  QFont font(dlg::kFormFontFace);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(dlg::kFormFontPixels);
  return font;
}

// Depth first through a layout in reading order (a grid by row, then column).
void CollectFocusChain(QLayout* layout, QList<QWidget*>& chain);

// The widget goes into the chain before whatever its layout holds. Visibility is not tested, so a
// control that is hidden now still has its place when it is shown later.
void CollectFocusChain(QWidget* widget, QList<QWidget*>& chain) {
  if (widget->focusPolicy() & Qt::TabFocus) chain << widget;
  // Combo boxes, line edits and spin boxes count as one stop each. Their inner parts belong to Qt
  // and must not be put into the chain separately.
  const bool compound = qobject_cast<QComboBox*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                        qobject_cast<QAbstractSpinBox*>(widget);
  if (!compound && widget->layout()) CollectFocusChain(widget->layout(), chain);
}

// Items are sorted by position because a grid returns them in the order they were added, which
// need not be the order they are seen in.
void CollectFocusChain(QLayout* layout, QList<QWidget*>& chain) {
  struct Entry {
    int row, column, index;
  };
  std::vector<Entry> entries;
  auto* grid = qobject_cast<QGridLayout*>(layout);
  for (int i = 0; i < layout->count(); ++i) {
    // In a layout that is not a grid the item's index stands in for its row, so the sort keeps the
    // order of adding. In a grid the real row and column replace it; the spans are read only
    // because the call returns them.
    int row = i, column = 0, rowSpan, columnSpan;
    if (grid) grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
    entries.push_back({row, column, i});
  }
  // Items that start in the same cell compare equal, and the stable sort keeps them in the order
  // they were added.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  for (const Entry& entry : entries) {
    QLayoutItem* item = layout->itemAt(entry.index);
    // A spacer is neither a widget nor a layout, so the stretches added in Build fall through both
    // tests.
    if (QWidget* widget = item->widget())
      CollectFocusChain(widget, chain);
    else if (QLayout* inner = item->layout())
      CollectFocusChain(inner, chain);
  }
}

// The alpha channel is dropped, as the result is built from red, green and blue alone.
TColor FromQColor(const QColor& color) { return RGB(uint8_t(color.red()), uint8_t(color.green()), uint8_t(color.blue())); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Helpers

void WidenToCaption(QWidget* button, const QString& caption) {
  // The caption is measured as it appears on screen, without the "&" marker, which would otherwise
  // add to the width.
  TFont font(dlg::kFormFontName, dlg::kFormFontPoints);
  const int width = TextExtent(font, PlainCaption(caption).toStdString()).cx + dlg::kCaptionMargin;
  // The minimum width can grow but not shrink, so applying a shorter caption later leaves the
  // control as wide as before.
  button->setMinimumWidth(std::max(button->minimumWidth(), width));
}

QString PlainCaption(const QString& caption) {
  QString plain;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    // A marker is skipped and the character after it is copied unseen: "&Pages" gives "Pages" and
    // "A && B" gives "A & B". A lone "&" at the very end has no character to mark and is kept.
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    plain += caption[i];
  }
  return plain;
}

// findData answers -1 when no item holds the value, and index -1 clears the selection.
void SelectObject(QComboBox* list, int value) { list->setCurrentIndex(list->findData(value)); }

// An empty result keeps "nothing selected" apart from an item whose object is 0.
std::optional<int> SelectedObject(const QComboBox* list) {
  if (list->currentIndex() < 0) return std::nullopt;
  return list->currentData().toInt();
}

void AddItem(QComboBox* list, const QString& text, int object) { list->addItem(text, object); }

void RemoveObject(QComboBox* list, int value) {
  if (const int index = list->findData(value); index >= 0) list->removeItem(index);
}

void SetEditColor(QWidget* edit, bool enabled) {
  QPalette palette = edit->palette();
  // Changes the background colour alone; enabling or disabling the edit is up to the caller.
  palette.setColor(QPalette::Base, ToQColor(enabled ? clWindow : clInactiveBorder));
  edit->setPalette(palette);
}

// The whole text must be one decimal number. "12a" stops the parse at "a", before the end, and is
// refused; a number too large for long long sets the error. A leading minus sign is parsed, so
// callers that need a range must check it themselves.
std::optional<long long> EditNumber(QLineEdit* edit, const QString& fieldCaption) {
  const std::string text = edit->text().toStdString();
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    MessageDlg(QString(dlg::SNotANumber).arg(PlainCaption(fieldCaption), edit->text()).toStdString(), mtError, mbOK);
    edit->setFocus();
    return std::nullopt;
  }
  return value;
}

// Filter stays set after the dialog closes, so the filter must still exist if the same dialog
// object is shown again.
int ExecSetupDialog(TzrMainDlg& dialog, TzrExportFilter& filter) {
  dialog.Filter = &filter;
  // Whatever the report left to repaint is painted before the dialog takes over.
  QCoreApplication::processEvents();
  return dialog.exec() == QDialog::Accepted ? mrOk : mrCancel;
}

// ---------------------------------------------------------------------------------------------
// TzrTabSheet, TzrKeyFilter, TzrColorSwatch

TzrTabSheet::TzrTabSheet(QTabWidget* pages, const char* name) : QScrollArea(pages) {
  setObjectName(name);
  setFrameShape(QFrame::NoFrame);
  // The content is stretched to the visible area when there is room and scrolls when its minimum
  // size does not fit.
  setWidgetResizable(true);
  // The scroll area itself would otherwise be an extra Tab stop before its controls.
  setFocusPolicy(Qt::NoFocus);
  auto* content = new QWidget;
  content->setObjectName(QString(name) + "Content");
  // The layout must be in place before setWidget, or the content may not show. setWidget also
  // gives the parentless content its owner.
  layout_ = new QVBoxLayout(content);
  setWidget(content);
  pages->addTab(this, QString());
}

// The stock size hint of QScrollArea is capped at a multiple of the font height, so a tall sheet
// would open already scrolling. This one passes on the full hint of the content.
QSize TzrTabSheet::sizeHint() const {
  const QSize content = widget()->sizeHint();
  return content + QSize(2 * frameWidth(), 2 * frameWidth());
}

QSize TzrTabSheet::minimumSizeHint() const { return QSize(120, 80); }

// The check covers the characters, not their order, so with the page list keys "5-,,1" passes
// here. An empty text has no character to refuse and is accepted.
QValidator::State TzrKeyFilter::validate(QString& input, int&) const {
  for (QChar c : input)
    if (!keys_.contains(c)) return Invalid;
  return Acceptable;
}

TzrColorSwatch::TzrColorSwatch(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::Box);
  // Takes focus from both Tab and a mouse click; without it Space would not reach keyPressEvent.
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(60, 22);
  setCursor(Qt::PointingHandCursor);
}

void TzrColorSwatch::SetColor(TColor color) {
  color_ = color;
  update();
}

void TzrColorSwatch::paintEvent(QPaintEvent* event) {
  {
    // The inner block ends this painter before the base class opens its own on the same widget, as
    // Qt does not allow two at once.
    QPainter painter(this);
    // The fill is inset by one pixel to leave room for the box line the base class draws
    // afterwards.
    painter.fillRect(rect().adjusted(1, 1, -1, -1), ToQColor(color_));
    if (hasFocus()) {
      painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
      // A one-pixel pen draws the right and bottom lines one pixel past the rectangle's size, so
      // those sides are inset by 4, not 3. In a swatch 60 wide the lines fall on pixels 3 and 56,
      // three from either edge.
      painter.drawRect(rect().adjusted(3, 3, -4, -4));
    }
  }
  QFrame::paintEvent(event);
}

void TzrColorSwatch::mousePressEvent(QMouseEvent* event) {
  pressPosition_ = event->position().toPoint();
  QFrame::mousePressEvent(event);
}

void TzrColorSwatch::mouseReleaseEvent(QMouseEvent* event) {
  // The release must be on exactly the same pixel as the press; a move of one pixel already counts
  // as a drag. Releasing another button still emits the signal, with false.
  const bool click = event->button() == Qt::LeftButton && event->position().toPoint() == pressPosition_;
  emit Released(click);
}

void TzrColorSwatch::keyPressEvent(QKeyEvent* event) {
  // Other keys go to the base class, so that Enter and Escape can still reach the dialog.
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
    emit Released(true);
    return;
  }
  QFrame::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------
// TzrMainDlg

TzrMainDlg::TzrMainDlg(QWidget* parent) : TzrMainDlg(parent, TDeferCreate{}) { FormCreate(); }

// FormCreate is left out because a virtual call made from this constructor would reach this
// class's versions, not those of a derived dialog. A derived class that uses this constructor has
// to see that FormCreate runs once its own controls exist.
TzrMainDlg::TzrMainDlg(QWidget* parent, TDeferCreate)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  Build();
  // FitToScreen takes this as the smallest size to ask for. It is a protected field, so a derived
  // form can set its own after this constructor.
  designSize_ = QSize(353, 275);
}

TzrMainDlg::~TzrMainDlg() = default;

// Creates the controls, layouts and connections without captions or list items, which FormCreate
// adds. The tabs appear in the order their sheets are constructed here.
void TzrMainDlg::Build() {
  setObjectName("zrMainDlg");
  setFont(FormQFont());
  setSizeGripEnabled(false);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(8, 8, 8, 8);
  pcExport = Named(new QTabWidget(this), "pcExport");
  pcExport->tabBar()->setAttribute(Qt::WA_Hover);
  // Every tab stays in sight; the dialog is as wide as its tabs.
  pcExport->setUsesScrollButtons(false);
  root->addWidget(pcExport, 1);

  // Preferences
  tsMain = new TzrTabSheet(pcExport, "tsMain");
  gbGeneral = Named(new QGroupBox(tsMain->Content()), "gbGeneral");
  generalLayout_ = new QVBoxLayout(gbGeneral);
  gbPageRange = Named(new QGroupBox(gbGeneral), "gbPageRange");
  auto* range = new QGridLayout(gbPageRange);
  rbtnAll = Named(new QRadioButton(gbPageRange), "rbtnAll");
  // The two radio buttons exclude each other because they share the parent gbPageRange. Moving one
  // to another parent would let both be checked.
  rbtnAll->setChecked(true);
  rbtnPages = Named(new QRadioButton(gbPageRange), "rbtnPages");
  edPages = Named(new QLineEdit(gbPageRange), "edPages");
  edPages->setValidator(new TzrKeyFilter(dlg::kPageListKeys, edPages));
  lblPageExample = Named(new QLabel(gbPageRange), "lblPageExample");
  lblPageExample->setWordWrap(true);
  range->addWidget(rbtnAll, 0, 0, 1, 2);
  range->addWidget(rbtnPages, 1, 0);
  range->addWidget(edPages, 1, 1);
  range->addWidget(lblPageExample, 2, 0, 1, 2);
  range->setColumnStretch(1, 1);
  generalLayout_->addWidget(gbPageRange);
  chkOpenAfterGenerate = Named(new QCheckBox(gbGeneral), "chkOpenAfterGenerate");
  chkEMailAfterGenerate = Named(new QCheckBox(gbGeneral), "chkEMailAfterGenerate");
  generalLayout_->addWidget(chkOpenAfterGenerate);
  generalLayout_->addWidget(chkEMailAfterGenerate);
  tsMain->Layout()->addWidget(gbGeneral);
  tsMain->Layout()->addStretch(1);

  // Background
  tsBackground = new TzrTabSheet(pcExport, "tsBackground");
  QWidget* sheet = tsBackground->Content();
  lblBackgroundImage = Named(new QLabel(sheet), "lblBackgroundImage");
  tsBackground->Layout()->addWidget(lblBackgroundImage);
  auto* pictureRow = new QHBoxLayout;
  pnlBackgroundImage = Named(new QFrame(sheet), "pnlBackgroundImage");
  pnlBackgroundImage->setFrameShape(QFrame::Panel);
  pnlBackgroundImage->setFrameShadow(QFrame::Sunken);
  pnlBackgroundImage->setMinimumSize(180, 120);
  auto* panel = new QVBoxLayout(pnlBackgroundImage);
  panel->setContentsMargins(2, 2, 2, 2);
  imgBackgroundImage = Named(new TzrImage(pnlBackgroundImage), "imgBackgroundImage");
  imgBackgroundImage->Stretch = true;
  panel->addWidget(imgBackgroundImage);
  pictureRow->addWidget(pnlBackgroundImage, 1);
  auto* pictureButtons = new QVBoxLayout;
  btnSelectImage = Named(new QPushButton(sheet), "btnSelectImage");
  btnImgPrvw = Named(new QPushButton(sheet), "btnImgPrvw");
  btnClear = Named(new QPushButton(sheet), "btnClear");
  for (QPushButton* button : {btnSelectImage, btnImgPrvw, btnClear}) {
    // Push buttons in a QDialog become the default while they have the focus. Turning that off
    // keeps Enter on OK; Space still presses the focused button.
    button->setAutoDefault(false);
    pictureButtons->addWidget(button);
  }
  pictureButtons->addStretch(1);
  pictureRow->addLayout(pictureButtons);
  tsBackground->Layout()->addLayout(pictureRow);
  backgroundLayout_ = new QGridLayout;
  lblBackgroundDisplayType = Named(new QLabel(sheet), "lblBackgroundDisplayType");
  cbBackgroundDisplayType = Named(new QComboBox(sheet), "cbBackgroundDisplayType");
  // The buddy receives the focus when the access key in the label's caption is pressed.
  lblBackgroundDisplayType->setBuddy(cbBackgroundDisplayType);
  lblBackgroundColor = Named(new QLabel(sheet), "lblBackgroundColor");
  shpBackgroundColor = Named(new TzrColorSwatch(sheet), "shpBackgroundColor");
  lblBackgroundColor->setBuddy(shpBackgroundColor);
  backgroundLayout_->addWidget(lblBackgroundDisplayType, 0, 0);
  backgroundLayout_->addWidget(cbBackgroundDisplayType, 0, 1);
  backgroundLayout_->addWidget(lblBackgroundColor, 1, 0);
  // Left alignment keeps the swatch at its own width instead of filling the stretching column.
  backgroundLayout_->addWidget(shpBackgroundColor, 1, 1, Qt::AlignLeft);
  backgroundLayout_->setColumnStretch(1, 1);
  tsBackground->Layout()->addLayout(backgroundLayout_);
  tsBackground->Layout()->addStretch(1);

  // OK and Cancel
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnOK = Named(new QPushButton(this), "btnOK");
  btnOK->setDefault(true);
  btnCancel = Named(new QPushButton(this), "btnCancel");
  btnCancel->setAutoDefault(false);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  root->addLayout(buttons);

  // The file and colour dialogs are built once and reused for each request, and are destroyed with
  // this dialog as its children.
  OpenPictureDialog = Named(new QFileDialog(this), "OpenPictureDialog");
  OpenPictureDialog->setFileMode(QFileDialog::ExistingFile);
  OpenPictureDialog->setAcceptMode(QFileDialog::AcceptOpen);
  OpenPictureDialog->setNameFilter(dlg::SPictureFilter);
  ColorDialog = Named(new QColorDialog(this), "ColorDialog");

  // clicked comes from the user, not from setChecked, so the checks that FormShow and
  // edPagesChange set do not run these two slots.
  connect(rbtnAll, &QRadioButton::clicked, this, &TzrMainDlg::rbtnAllClick);
  connect(rbtnPages, &QRadioButton::clicked, this, &TzrMainDlg::rbtnPagesClick);
  // textChanged also fires when the program changes the text, so setText in FormShow and clear in
  // rbtnAllClick both pass through edPagesChange.
  connect(edPages, &QLineEdit::textChanged, this, &TzrMainDlg::edPagesChange);
  connect(btnSelectImage, &QPushButton::clicked, this, &TzrMainDlg::btnSelectImageClick);
  connect(btnClear, &QPushButton::clicked, this, &TzrMainDlg::btnClearClick);
  connect(btnImgPrvw, &QPushButton::clicked, this, &TzrMainDlg::btnImgPrvwClick);
  connect(shpBackgroundColor, &TzrColorSwatch::Released, this, &TzrMainDlg::shpBackgroundColorRelease);
  connect(btnOK, &QPushButton::clicked, this, &TzrMainDlg::OnOKClicked);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Captions come first and OrderTabs last, since the focus chain is taken from the finished
// layouts. The index of each display type name is also its object, so the order of
// dlg::SDisplayTypes has to match the values of the setting.
void TzrMainDlg::FormCreate() {
  ApplyCaptions();
  for (int i = 0; i < int(std::size(dlg::SDisplayTypes)); ++i)
    AddItem(cbBackgroundDisplayType, dlg::SDisplayTypes[i], i);
  pcExport->setCurrentWidget(tsMain);
  UpdateBackgroundControls();
  OrderTabs();
}

void TzrMainDlg::ApplyCaptions() {
  pcExport->setTabText(pcExport->indexOf(tsMain), dlg::SPreferences);
  pcExport->setTabText(pcExport->indexOf(tsBackground), dlg::SBackground);
  gbPageRange->setTitle(dlg::SPageRange);
  rbtnAll->setText(dlg::SAllPages);
  rbtnPages->setText(dlg::SPagesColon);
  lblPageExample->setText(dlg::SPageExample);
  chkOpenAfterGenerate->setText(dlg::SOpenAfterGenerate);
  chkEMailAfterGenerate->setText(dlg::SEMailAfterGenerate);
  lblBackgroundImage->setText(dlg::SBackgroundImage);
  btnSelectImage->setText(dlg::SSelectImage);
  btnImgPrvw->setText(dlg::SPreviewButton);
  btnClear->setText(dlg::SClear);
  lblBackgroundDisplayType->setText(dlg::SBackgroundDisplayType);
  lblBackgroundColor->setText(dlg::SBackgroundColor);
  // The tool tip is built from the label's text, so the label must get its caption first.
  shpBackgroundColor->setToolTip(dlg::SClickToSelect + PlainCaption(lblBackgroundColor->text()));
  btnOK->setText(dlg::SOK);
  btnCancel->setText(dlg::SCancel);
  // Runs after the texts are set, since the widths are taken from them.
  for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{rbtnAll, rbtnPages, chkOpenAfterGenerate,
                                                                         chkEMailAfterGenerate})
    WidenToCaption(button, button->text());
}

TzrExportFilterSettings* TzrMainDlg::FilterSettings() const { return Filter ? &Filter->Settings() : nullptr; }

void TzrMainDlg::FormShow() {
  TzrExportFilterSettings* settings = FilterSettings();
  if (!settings) return;
  chkEMailAfterGenerate->setChecked(settings->Preferences().EMailAfterGenerate());
  chkOpenAfterGenerate->setChecked(settings->Preferences().OpenAfterGenerate());
  if (!settings->Pages().empty()) {
    rbtnPages->setChecked(true);
    edPages->setText(QString::fromStdString(settings->Pages()));
  }
  // When hidden, the check box still holds the value read from the settings, so OK writes that
  // same value back.
  chkEMailAfterGenerate->setVisible(bool(settings->OnEMail()));
}

void TzrMainDlg::btnOKClick() {
  TzrExportFilterSettings* settings = FilterSettings();
  if (!settings) return CloseWithOK();
  // These two are stored before the page list is checked, and stay stored when the list is
  // refused.
  settings->Preferences().SetOpenAfterGenerate(chkOpenAfterGenerate->isChecked());
  settings->Preferences().SetEMailAfterGenerate(chkEMailAfterGenerate->isChecked());
  if (rbtnAll->isChecked()) {
    settings->SetPages("");
    CloseWithOK();
  } else if (rbtnPages->isChecked()) {
    const std::string pages = edPages->text().toStdString();
    settings->SetPages(pages);
    // Acceptance is judged by reading the list back. If Pages() does not return exactly what was
    // typed, CloseWithOK is not called and the focus goes to the edit for correction.
    if (settings->Pages() == pages) {
      // A list the user typed is meant to be used, whatever the format's configured default.
      settings->SetRestrictToPages(true);
      CloseWithOK();
    }
    else
      edPages->setFocus();
  } else {
    CloseWithOK();
  }
}

// The flag is cleared first so that an earlier OK cannot close the dialog now. btnOKClick is
// virtual, so a derived dialog's checks run here too, and accept waits until they have returned.
void TzrMainDlg::OnOKClicked() {
  closeWithOK_ = false;
  btnOKClick();
  if (closeWithOK_) accept();
}

void TzrMainDlg::showEvent(QShowEvent* event) {
  // A spontaneous show, such as restoring a minimised window, must not refill the controls and
  // lose the user's changes. FormShow runs before FitToScreen because hiding the e-mail box can
  // change the size hint.
  if (!event->spontaneous()) {
    FormShow();
    FitToScreen();
  }
  QDialog::showEvent(event);
}

void TzrMainDlg::FitToScreen() {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  // Each dimension takes the larger value: with the base form's 353 by 275, a hint of 340 by 400
  // gives 353 by 400.
  QSize size = sizeHint().expandedTo(designSize_);
  if (screen) {
    const QRect room = screen->availableGeometry();
    // The available geometry already leaves out task bars and docks. A sheet cut down to this size
    // scrolls, thanks to its small minimum size hint.
    const QSize most = room.size() - QSize(kFrameRoomWidth, kFrameRoomHeight);
    // A sheet that must scroll down needs room for its scroll bar beside the controls.
    if (size.height() > most.height()) size.rwidth() += style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    size = size.boundedTo(most);
    resize(size);
    // Centred on the screen, as the forms were designed.
    move(room.center() - QPoint(size.width() / 2, size.height() / 2));
  } else {
    resize(size);
  }
}

// Clearing a list that holds text runs edPagesChange, which checks All Pages and moves the focus
// there. An edit that is already empty sends no signal.
void TzrMainDlg::rbtnAllClick() { edPages->clear(); }

void TzrMainDlg::rbtnPagesClick() { edPages->setFocus(); }

void TzrMainDlg::edPagesChange(const QString& text) {
  if (!text.isEmpty()) {
    rbtnPages->setChecked(true);
  } else {
    // An emptied page list means every page.
    rbtnAll->setChecked(true);
    rbtnAll->setFocus();
  }
}

const TPicture& TzrMainDlg::BackgroundPicture() const { return imgBackgroundImage->Picture(); }

// Set the picture through here rather than on the image control, so that the buttons are enabled
// or disabled to match.
void TzrMainDlg::SetBackgroundPicture(const TPicture& picture) {
  imgBackgroundImage->SetPicture(picture);
  UpdateBackgroundControls();
}

void TzrMainDlg::UpdateBackgroundControls() {
  const bool picture = !BackgroundPicture().Empty();
  // The colour swatch is not in this list, because a background colour can be chosen without a
  // picture.
  for (QWidget* control : std::initializer_list<QWidget*>{btnImgPrvw, btnClear, lblBackgroundDisplayType,
                                                          cbBackgroundDisplayType})
    control->setEnabled(picture);
}

void TzrMainDlg::btnSelectImageClick() {
  if (OpenPictureDialog->exec() != QDialog::Accepted || OpenPictureDialog->selectedFiles().isEmpty()) return;
  LoadBackgroundPicture(OpenPictureDialog->selectedFiles().front().toStdString());
}

bool TzrMainDlg::LoadBackgroundPicture(const std::string& path) {
  // A name typed into the file dialog may be a device or a pipe, which would never end.
  std::error_code error;
  // The error_code overload reports a bad path without throwing. Links are followed, so a link to
  // a regular file is accepted.
  const auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::is_regular_file(status)) {
    MessageDlg("\"" + path + "\" is not a picture file.", mtError, mbOK);
    return false;
  }
  // If the size cannot be read, file_size returns the largest possible value, which this test also
  // refuses. A file of exactly 268,435,456 bytes still passes.
  if (std::filesystem::file_size(path, error) > kMaxPictureBytes) {
    MessageDlg("The picture \"" + path + "\" is too large to use as a background.", mtError, mbOK);
    return false;
  }
  // Loading goes into a local picture, so a failure leaves the current background as it was.
  TPicture picture;
  try {
    picture.LoadFromFile(path);
  } catch (const std::exception& failure) {
    MessageDlg(failure.what(), mtError, mbOK);
    return false;
  }
  SetBackgroundPicture(picture);
  return true;
}

void TzrMainDlg::btnClearClick() {
  imgBackgroundImage->ClearPicture();
  UpdateBackgroundControls();
}

void TzrMainDlg::btnImgPrvwClick() {
  // The preview lives on the stack for the length of the modal call and works on its own copy of
  // the picture.
  TzrImgPrvwDlg preview(this);
  preview.ShowPicture(BackgroundPicture());
  preview.exec();
}

void TzrMainDlg::shpBackgroundColorRelease(bool click) {
  // Starts the colour dialog from the swatch's present colour, not from one picked and cancelled
  // earlier.
  ColorDialog->setCurrentColor(ToQColor(shpBackgroundColor->Color()));
  if (!click) return;
  if (ColorDialog->exec() == QDialog::Accepted) shpBackgroundColor->SetColor(FromQColor(ColorDialog->currentColor()));
}

// The sheet's constructor adds it to pcExport, which owns it, so the result must not be deleted by
// the caller.
TzrTabSheet* TzrMainDlg::AddTab(const char* name) { return new TzrTabSheet(pcExport, name); }

void TzrMainDlg::OrderTabs() {
  QList<QWidget*> chain{pcExport};
  for (int i = 0; i < pcExport->count(); ++i)
    if (auto* sheet = qobject_cast<TzrTabSheet*>(pcExport->widget(i)))
      CollectFocusChain(sheet->Content()->layout(), chain);
  chain << btnOK << btnCancel;
  // Each call places one widget directly after its predecessor, so the pairs must be linked from
  // front to back. For a chain of A, B, C the calls are (A, B), then (B, C).
  for (qsizetype i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

}  // namespace zandrel
