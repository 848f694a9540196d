// SPDX-License-Identifier: MIT
// The second level of the setup dialogs: which kinds of report items are exported, how images
// and rich text are encoded, and the document information. Base of the format dialogs.
#pragma once

#include "dialogs/MainExportDialog.h"

namespace zandrel {

class TzrDocumentExportSettings;

class TzrDocumentDlg : public TzrMainDlg {
  Q_OBJECT

 public:
  explicit TzrDocumentDlg(QWidget* parent = nullptr);

  void ApplyCaptions() override;
  void FormShow() override;
  void btnOKClick() override;

  QCheckBox* chkActiveHyperlinks = nullptr;
  TzrTabSheet* tsContent = nullptr;
  QGroupBox* gbIncludedItems = nullptr;
  QCheckBox* chkIncludeLines = nullptr;
  QCheckBox* chkIncludeShapes = nullptr;
  QCheckBox* chkIncludeRichText = nullptr;
  QCheckBox* chkIncludeText = nullptr;
  QCheckBox* chkIncludeImages = nullptr;
  QGroupBox* gbIncludeImages = nullptr;
  QLabel* lblExportImageFormat = nullptr;
  QComboBox* cbExportImageFormat = nullptr;
  QLabel* lblJPEGQuality = nullptr;
  QLineEdit* edJPEGQuality = nullptr;
  QLabel* lblImageDPI = nullptr;
  QComboBox* cbImageDPI = nullptr;
  QLabel* lblSubScriptDPI = nullptr;
  QLabel* lblImagePixelFormat = nullptr;
  QComboBox* cbImagePixelFormat = nullptr;
  QLabel* lblRichTextEncodingType = nullptr;
  QComboBox* cbRichTextEncodingType = nullptr;
  QLabel* lblRichTextDPI = nullptr;
  QComboBox* cbRichTextDPI = nullptr;
  QLabel* lblDPI = nullptr;
  QGroupBox* gbDocInfo = nullptr;
  QLabel* lblTitle = nullptr;
  QLineEdit* edTitle = nullptr;
  QLabel* lblSubject = nullptr;
  QLineEdit* edSubject = nullptr;
  QLabel* lblAuthor = nullptr;
  QLineEdit* edAuthor = nullptr;
  QLabel* lblKeywords = nullptr;
  QLineEdit* edKeyWord = nullptr;

 public slots:
  virtual void chkIncludeImagesClick();
  void cbExportImageFormatChange();

 protected:
  TzrDocumentDlg(QWidget* parent, TDeferCreate);
  void FormCreate() override;

  TzrDocumentExportSettings* DocumentSettings() const;
  // The layout inside the image group, where a format adds its own image options.
  QGridLayout* ImageLayout() const { return imageLayout_; }
  // The content tab's layout below the rich-text row.
  QGridLayout* ContentLayout() const { return contentLayout_; }

 private:
  void Build();

  QGridLayout* imageLayout_ = nullptr;
  QGridLayout* contentLayout_ = nullptr;
};

// The resolution a DPI list shows: -1 is "As Source"; a value the list lacks gets an item.
void SelectDPI(QComboBox* list, int dpi);
// The selected resolution; -1 for "As Source".
int SelectedDPI(const QComboBox* list);

}  // namespace zandrel
