// SPDX-License-Identifier: MIT
#include "dialogs/DocumentExportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "dialogs/DialogConstants.h"
#include "export/DocumentExport.h"
#include "export/ExportUtils.h"
#include "platform/SystemInfo.h"

namespace zandrel {

namespace {

// The longest user name the author edit takes.
constexpr size_t kMaxUserName = 256;

// The parent owns the label. With a buddy, the letter marked by "&" in the caption moves the focus
// to that control; without one Qt gives the label no such key, which suits the bare "DPI" units.
QLabel* NewLabel(QWidget* parent, const char* name, QWidget* buddy = nullptr) {
  auto* label = Named(new QLabel(parent), name);
  if (buddy) label->setBuddy(buddy);
  return label;
}

}  // namespace

// Shows a resolution in a list filled from SDPIValues; SelectedDPI is the way back. A value that
// is not listed is inserted in numeric order: for 150 the search passes 100 and stops at 200, so
// "150" goes in at position 2. A value above 600 runs to the end of the list and is appended.
void SelectDPI(QComboBox* list, int dpi) {
  if (dpi == -1) {
    // Were the text not in the list, the index would be -1 and nothing selected, which SelectedDPI
    // also reads as -1.
    list->setCurrentIndex(list->findText(dlg::SAsSource));
    return;
  }
  const QString text = QString::number(dpi);
  // An exact match of the whole text, so 100 is not taken for the start of a longer number. A
  // value inserted on an earlier showing is found here and not inserted twice.
  int index = list->findText(text);
  if (index < 0) {
    // A resolution set elsewhere than in this list is shown as it is, so OK keeps it.
    index = 1;
    while (index < list->count() && list->itemText(index).toInt() < dpi) ++index;
    // The stored number is the count before the insertion, 7 for a freshly filled list, so it
    // differs from the 0 to 6 already given out. It is no resolution; the text is what counts.
    list->insertItem(index, text, list->count());
  }
  list->setCurrentIndex(index);
}

// Reads the text and not the number stored with the entry, so an inserted resolution comes back
// like a listed one. No selection counts as "As Source".
int SelectedDPI(const QComboBox* list) {
  const QString text = list->currentText();
  return text.isEmpty() || text == dlg::SAsSource ? -1 : text.toInt();
}

// Fills the lists only after the delegated constructor has built every control they belong to.
TzrDocumentDlg::TzrDocumentDlg(QWidget* parent) : TzrDocumentDlg(parent, TDeferCreate{}) { FormCreate(); }

// For dialogs derived from this one: the controls are built but the lists are still empty, and
// FormCreate has to be called once the derived dialog's own controls exist. The base constructor
// comes first because Build puts controls into its general group and adds a tab to it.
TzrDocumentDlg::TzrDocumentDlg(QWidget* parent, TDeferCreate defer) : TzrMainDlg(parent, defer) {
  Build();
  designSize_ = QSize(367, 443);
}

// Creates and places the controls without texts or entries; ApplyCaptions and FormCreate supply
// those. The signals are connected last, when everything their handlers touch exists, since
// filling a list already changes its current index.
void TzrDocumentDlg::Build() {
  chkActiveHyperlinks = Named(new QCheckBox(gbGeneral), "chkActiveHyperlinks");
  GeneralLayout()->addWidget(chkActiveHyperlinks);

  tsContent = AddTab("tsContent");
  QWidget* sheet = tsContent->Content();
  gbIncludedItems = Named(new QGroupBox(sheet), "gbIncludedItems");
  auto* items = new QGridLayout(gbIncludedItems);
  chkIncludeLines = Named(new QCheckBox(gbIncludedItems), "chkIncludeLines");
  chkIncludeShapes = Named(new QCheckBox(gbIncludedItems), "chkIncludeShapes");
  chkIncludeRichText = Named(new QCheckBox(gbIncludedItems), "chkIncludeRichText");
  chkIncludeText = Named(new QCheckBox(gbIncludedItems), "chkIncludeText");
  chkIncludeImages = Named(new QCheckBox(gbIncludedItems), "chkIncludeImages");
  const QCheckBox* order[] = {chkIncludeLines, chkIncludeShapes, chkIncludeRichText, chkIncludeText, chkIncludeImages};
  // Three boxes to a row: the fourth, index 3, lands in row 1, column 0. The cast only removes the
  // const the array added; the boxes themselves are not const.
  for (int i = 0; i < 5; ++i) items->addWidget(const_cast<QCheckBox*>(order[i]), i / 3, i % 3);
  tsContent->Layout()->addWidget(gbIncludedItems);

  gbIncludeImages = Named(new QGroupBox(sheet), "gbIncludeImages");
  imageLayout_ = new QGridLayout(gbIncludeImages);
  cbExportImageFormat = Named(new QComboBox(gbIncludeImages), "cbExportImageFormat");
  lblExportImageFormat = NewLabel(gbIncludeImages, "lblExportImageFormat", cbExportImageFormat);
  edJPEGQuality = Named(new QLineEdit(gbIncludeImages), "edJPEGQuality");
  // The edit does not take ownership of a validator through this call; being its parent does.
  // Three digits still allow 0 to 999, so btnOKClick limits the value.
  edJPEGQuality->setValidator(new TzrKeyFilter(dlg::kDigitKeys, edJPEGQuality));
  edJPEGQuality->setMaxLength(3);
  edJPEGQuality->setMaximumWidth(48);
  lblJPEGQuality = NewLabel(gbIncludeImages, "lblJPEGQuality", edJPEGQuality);
  cbImageDPI = Named(new QComboBox(gbIncludeImages), "cbImageDPI");
  lblImageDPI = NewLabel(gbIncludeImages, "lblImageDPI", cbImageDPI);
  lblSubScriptDPI = NewLabel(gbIncludeImages, "lblSubScriptDPI");
  cbImagePixelFormat = Named(new QComboBox(gbIncludeImages), "cbImagePixelFormat");
  lblImagePixelFormat = NewLabel(gbIncludeImages, "lblImagePixelFormat", cbImagePixelFormat);
  // Columns 0 to 2 hold caption, list and unit, column 3 is a gap, and 4 and 5 hold the second
  // caption and control. Columns 1 and 5 share the spare width.
  imageLayout_->addWidget(lblExportImageFormat, 0, 0);
  imageLayout_->addWidget(cbExportImageFormat, 0, 1);
  imageLayout_->addWidget(lblJPEGQuality, 0, 4);
  imageLayout_->addWidget(edJPEGQuality, 0, 5, Qt::AlignLeft);
  imageLayout_->addWidget(lblImageDPI, 1, 0);
  imageLayout_->addWidget(cbImageDPI, 1, 1);
  imageLayout_->addWidget(lblSubScriptDPI, 1, 2);
  imageLayout_->addWidget(lblImagePixelFormat, 1, 4);
  imageLayout_->addWidget(cbImagePixelFormat, 1, 5);
  // Keeps the "DPI" unit apart from the next column's caption.
  imageLayout_->setColumnMinimumWidth(3, 12);
  imageLayout_->setColumnStretch(1, 1);
  imageLayout_->setColumnStretch(5, 1);
  tsContent->Layout()->addWidget(gbIncludeImages);

  // Rich text is rendered whether or not pictures are included, so its lists stay outside
  // the image group that the Image box switches.
  contentLayout_ = new QGridLayout;
  cbRichTextEncodingType = Named(new QComboBox(sheet), "cbRichTextEncodingType");
  lblRichTextEncodingType = NewLabel(sheet, "lblRichTextEncodingType", cbRichTextEncodingType);
  cbRichTextDPI = Named(new QComboBox(sheet), "cbRichTextDPI");
  lblRichTextDPI = NewLabel(sheet, "lblRichTextDPI", cbRichTextDPI);
  lblDPI = NewLabel(sheet, "lblDPI");
  contentLayout_->addWidget(lblRichTextEncodingType, 0, 0);
  // Spans two columns, so its right edge lines up with the "DPI" unit in the row below.
  contentLayout_->addWidget(cbRichTextEncodingType, 0, 1, 1, 2);
  contentLayout_->addWidget(lblRichTextDPI, 1, 0);
  contentLayout_->addWidget(cbRichTextDPI, 1, 1);
  contentLayout_->addWidget(lblDPI, 1, 2);
  // Column 3 is empty and takes the spare width, which keeps the lists at the left.
  contentLayout_->setColumnStretch(3, 1);
  // The layout was made without a parent; the page's layout owns it from here on.
  tsContent->Layout()->addLayout(contentLayout_);

  gbDocInfo = Named(new QGroupBox(sheet), "gbDocInfo");
  auto* info = new QGridLayout(gbDocInfo);
  edTitle = Named(new QLineEdit(gbDocInfo), "edTitle");
  lblTitle = NewLabel(gbDocInfo, "lblTitle", edTitle);
  edSubject = Named(new QLineEdit(gbDocInfo), "edSubject");
  lblSubject = NewLabel(gbDocInfo, "lblSubject", edSubject);
  edAuthor = Named(new QLineEdit(gbDocInfo), "edAuthor");
  lblAuthor = NewLabel(gbDocInfo, "lblAuthor", edAuthor);
  edKeyWord = Named(new QLineEdit(gbDocInfo), "edKeyWord");
  lblKeywords = NewLabel(gbDocInfo, "lblKeywords", edKeyWord);
  info->addWidget(lblTitle, 0, 0);
  info->addWidget(edTitle, 0, 1);
  info->addWidget(lblSubject, 0, 2);
  info->addWidget(edSubject, 0, 3);
  info->addWidget(lblAuthor, 1, 0);
  info->addWidget(edAuthor, 1, 1);
  info->addWidget(lblKeywords, 1, 2);
  info->addWidget(edKeyWord, 1, 3);
  tsContent->Layout()->addWidget(gbDocInfo);
  tsContent->Layout()->addStretch(1);

  connect(chkIncludeImages, &QCheckBox::toggled, this, &TzrDocumentDlg::chkIncludeImagesClick);
  connect(cbExportImageFormat, &QComboBox::currentIndexChanged, this, &TzrDocumentDlg::cbExportImageFormatChange);
}

// Each entry is stored with its position as its number, and that number is the enumeration value
// FormShow selects by and btnOKClick casts back. Entries not offered are removed after filling, so
// the remaining ones keep their numbers.
void TzrDocumentDlg::FormCreate() {
  TzrMainDlg::FormCreate();
  for (int i = 0; i < 4; ++i) AddItem(cbExportImageFormat, dlg::SImageFormats[i], i);
  RemoveObject(cbExportImageFormat, int(ifMetafile));
  for (int i = 0; i < 9; ++i) AddItem(cbImagePixelFormat, dlg::SPixelFormats[i], i);
  RemoveObject(cbImagePixelFormat, int(pfCustom));
  for (int i = 0; i < 3; ++i) AddItem(cbRichTextEncodingType, dlg::SRichTextEncodings[i], i);
  cbExportImageFormatChange();
  // The numbers stored here are mere positions: SelectDPI and SelectedDPI go by the text.
  for (int i = 0; i < 7; ++i) {
    AddItem(cbImageDPI, dlg::SDPIValues[i], i);
    AddItem(cbRichTextDPI, dlg::SDPIValues[i], i);
  }
}

void TzrDocumentDlg::ApplyCaptions() {
  TzrMainDlg::ApplyCaptions();
  chkActiveHyperlinks->setText(dlg::SActiveHyperlinks);
  pcExport->setTabText(pcExport->indexOf(tsContent), dlg::SContent);
  gbIncludedItems->setTitle(dlg::SIncludedItems);
  chkIncludeLines->setText(dlg::SLine);
  chkIncludeShapes->setText(dlg::SShape);
  chkIncludeRichText->setText(dlg::SRichText);
  chkIncludeText->setText(dlg::SText);
  chkIncludeImages->setText(dlg::SImage);
  lblExportImageFormat->setText(dlg::SExportFormat);
  lblJPEGQuality->setText(dlg::SJPEGQuality);
  lblImageDPI->setText(dlg::SResolution);
  lblSubScriptDPI->setText(dlg::SDPI);
  lblImagePixelFormat->setText(dlg::SImagePixelFormat);
  lblRichTextEncodingType->setText(dlg::SRichTextEncodingType);
  lblRichTextDPI->setText(dlg::SRichTextResolution);
  lblDPI->setText(dlg::SDPI);
  gbDocInfo->setTitle(dlg::SDocumentInformation);
  lblTitle->setText(dlg::STitle);
  lblSubject->setText(dlg::SSubject);
  lblAuthor->setText(dlg::SAuthor);
  lblKeywords->setText(dlg::SKeywords);
  // Comes after the texts are set, because the width needed follows from the caption.
  for (QCheckBox* box : {chkIncludeLines, chkIncludeShapes, chkIncludeRichText, chkIncludeText, chkIncludeImages,
                         chkActiveHyperlinks})
    WidenToCaption(box, box->text());
}

// Null when there are no settings or they are of another kind; FormShow and btnOKClick then leave
// the work to the main dialog.
TzrDocumentExportSettings* TzrDocumentDlg::DocumentSettings() const {
  return dynamic_cast<TzrDocumentExportSettings*>(FilterSettings());
}

// Copies the settings into the controls before the main dialog's own FormShow runs.
void TzrDocumentDlg::FormShow() {
  TzrDocumentExportSettings* settings = DocumentSettings();
  if (!settings) return TzrMainDlg::FormShow();
  const TzrIncludedItems items = settings->IncludedItems();
  chkIncludeLines->setChecked(items.Contains(ikLine));
  chkIncludeImages->setChecked(items.Contains(ikImage));
  chkIncludeShapes->setChecked(items.Contains(ikShape));
  chkIncludeRichText->setChecked(items.Contains(ikRichText));
  chkIncludeText->setChecked(items.Contains(ikText));
  SelectObject(cbRichTextEncodingType, int(settings->RichTextEncodingType()));
  SelectObject(cbExportImageFormat, int(settings->ExportImageFormat()));
  SelectObject(cbImagePixelFormat, int(settings->ImagePixelFormat()));
  edJPEGQuality->setText(QString::number(settings->JPEGQuality()));
  SelectDPI(cbImageDPI, settings->ImageDPI());
  SelectDPI(cbRichTextDPI, settings->RichTextDPI());
  std::string author = settings->DocInfo().Author();
  // An empty author is replaced by the user's name, at most 256 bytes of it. It is only a proposal
  // in the edit until OK stores it; an author stored empty brings the proposal back at the next
  // showing.
  if (author.empty()) author = UserName().substr(0, kMaxUserName);
  edAuthor->setText(QString::fromStdString(author));
  edTitle->setText(QString::fromStdString(settings->DocInfo().Title()));
  edSubject->setText(QString::fromStdString(settings->DocInfo().Subject()));
  edKeyWord->setText(QString::fromStdString(settings->DocInfo().Keywords()));
  // setChecked signals only a change of state, so a box that already had the right state has not
  // run the handler; this call makes the enabled controls match in either case.
  chkIncludeImagesClick();
  TzrMainDlg::FormShow();
}

// Stores the controls in the settings and then hands over to the main dialog. A quality that is
// not a number ends it early, so the main dialog's handler does not run.
void TzrDocumentDlg::btnOKClick() {
  TzrDocumentExportSettings* settings = DocumentSettings();
  if (!settings) return TzrMainDlg::btnOKClick();
  const std::pair<QCheckBox*, TzrIncludedItemKind> kinds[] = {
      {chkIncludeLines, ikLine}, {chkIncludeShapes, ikShape}, {chkIncludeImages, ikImage},
      {chkIncludeRichText, ikRichText}, {chkIncludeText, ikText}};
  for (const auto& [box, kind] : kinds) {
    // Read anew for each box, so each change builds on the one before; a copy taken before the
    // loop would keep only the last box's change.
    const TzrIncludedItems items = settings->IncludedItems();
    settings->SetIncludedItems(box->isChecked() ? items.With(kind) : items.Without(kind));
  }
  // Stored as chosen: the lists offer only what the format takes, and each format dialog sets
  // the values again through its own setters where it has them.
  if (const auto encoding = SelectedObject(cbRichTextEncodingType))
    settings->TzrDocumentExportSettings::SetRichTextEncodingType(TzrRichTextEncodingType(*encoding));
  // The qualified call runs this class's setter even where a derived settings class overrides it.
  // With nothing selected the stored format stays as it was.
  if (const auto format = SelectedObject(cbExportImageFormat))
    settings->TzrDocumentExportSettings::SetExportImageFormat(TzrExportImageFormat(*format));
  const auto quality = EditNumber(edJPEGQuality, lblJPEGQuality->text());
  if (!quality) return;
  // Limited while still a long long, before the conversion to int: 0 becomes 1 and 999 becomes
  // 100.
  settings->SetJPEGQuality(int(std::clamp(*quality, 1LL, 100LL)));
  settings->SetRichTextDPI(SelectedDPI(cbRichTextDPI));
  settings->SetImageDPI(SelectedDPI(cbImageDPI));
  if (const auto format = SelectedObject(cbImagePixelFormat)) settings->SetImagePixelFormat(TPixelFormat(*format));
  settings->DocInfo().SetAuthor(edAuthor->text().toStdString());
  settings->DocInfo().SetTitle(edTitle->text().toStdString());
  settings->DocInfo().SetSubject(edSubject->text().toStdString());
  settings->DocInfo().SetKeywords(edKeyWord->text().toStdString());
  TzrMainDlg::btnOKClick();
}

// Switching the group on would also enable the JPEG quality for formats that have none, so the
// format's own rule is applied after it; the order matters.
void TzrDocumentDlg::chkIncludeImagesClick() {
  EnableDialogControls(gbIncludeImages, chkIncludeImages->isChecked());
  cbExportImageFormatChange();
}

void TzrDocumentDlg::cbExportImageFormatChange() {
  const bool jpeg = chkIncludeImages->isChecked() && cbExportImageFormat->currentText() == "JPEG";
  lblJPEGQuality->setEnabled(jpeg);
  // Asks the label for its effective state instead of using jpeg: Qt keeps a control disabled
  // while its parent is, whatever setEnabled was told. The edit's colour follows its effective
  // state in the same way.
  edJPEGQuality->setEnabled(lblJPEGQuality->isEnabled());
  SetEditColor(edJPEGQuality, edJPEGQuality->isEnabled());
}

}  // namespace zandrel
