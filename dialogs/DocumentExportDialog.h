// SPDX-License-Identifier: MIT
// The second level of the setup dialogs: which kinds of report items are exported, how images
// and rich text are encoded, and the document information. Base of the format dialogs.
#pragma once

#include "dialogs/MainExportDialog.h"

namespace zandrel {

class TzrDocumentExportSettings;

// The second level of the setup dialogs: the options every document format shares, on the
// Content tab. The base of the three format dialogs, which narrow its lists to what their
// writer takes; not shown on its own. It edits a TzrDocumentExportSettings (the filter's).
class TzrDocumentDlg : public TzrMainDlg {
  Q_OBJECT

 public:
  // A dialog over the parent, its controls built and its lists filled; set Filter before
  // showing it.
  explicit TzrDocumentDlg(QWidget* parent = nullptr);

  // The main dialog's steps with this level's controls. FormShow shows the user's login name
  // as the author when the settings have none. btnOKClick stores the items, the image and
  // rich-text options and the document information; a JPEG quality that is no number stops it
  // with a message (the items and formats already stored), and one outside 1..100 is brought
  // within.
  void ApplyCaptions() override;
  void FormShow() override;
  void btnOKClick() override;

  // The controls (see TzrMainDlg), with the settings they show and OK writes.

  QCheckBox* chkActiveHyperlinks = nullptr;     // on Preferences; PDF, RTF: Preferences.ActiveHyperLinks
  TzrTabSheet* tsContent = nullptr;             // "Content"
  QGroupBox* gbIncludedItems = nullptr;         // "Included Items:", the kinds IncludedItems holds
  QCheckBox* chkIncludeLines = nullptr;         // ikLine
  QCheckBox* chkIncludeShapes = nullptr;        // ikShape
  QCheckBox* chkIncludeRichText = nullptr;      // ikRichText
  QCheckBox* chkIncludeText = nullptr;          // ikText
  QCheckBox* chkIncludeImages = nullptr;        // ikImage; enables the image group
  QGroupBox* gbIncludeImages = nullptr;         // the image options, enabled with Image
  QLabel* lblExportImageFormat = nullptr;       // "Export Format"
  QComboBox* cbExportImageFormat = nullptr;     // ExportImageFormat: GIF, JPEG, BMP (formats narrow it)
  QLabel* lblJPEGQuality = nullptr;             // "JPEG Quality"; enabled only for JPEG
  QLineEdit* edJPEGQuality = nullptr;           // JPEGQuality, 1..100; digits only
  QLabel* lblImageDPI = nullptr;                // "Resolution"
  QComboBox* cbImageDPI = nullptr;              // ImageDPI: "As Source" (-1) or dots per inch
  QLabel* lblSubScriptDPI = nullptr;            // its unit, "DPI"
  QLabel* lblImagePixelFormat = nullptr;        // "Image Pixel Format"
  QComboBox* cbImagePixelFormat = nullptr;      // ImagePixelFormat: Device, 1 bit ... 32 bit
  QLabel* lblRichTextEncodingType = nullptr;    // "RichText Encoding Type"
  QComboBox* cbRichTextEncodingType = nullptr;  // RichTextEncodingType: as rich text, picture or plain text
  QLabel* lblRichTextDPI = nullptr;             // "RichText Resolution"
  QComboBox* cbRichTextDPI = nullptr;           // RichTextDPI, as cbImageDPI
  QLabel* lblDPI = nullptr;                     // its unit, "DPI"
  QGroupBox* gbDocInfo = nullptr;               // "Document Information:", DocInfo (Excel hides it)
  QLabel* lblTitle = nullptr;                   // "Title"
  QLineEdit* edTitle = nullptr;                 // DocInfo.Title
  QLabel* lblSubject = nullptr;                 // "Subject"
  QLineEdit* edSubject = nullptr;               // DocInfo.Subject
  QLabel* lblAuthor = nullptr;                  // "Author"
  QLineEdit* edAuthor = nullptr;                // DocInfo.Author
  QLabel* lblKeywords = nullptr;                // "Keywords"
  QLineEdit* edKeyWord = nullptr;               // DocInfo.Keywords

 public slots:
  // Image: enables or disables the image group, then cbExportImageFormatChange.
  virtual void chkIncludeImagesClick();
  // Enables the JPEG quality only when images are included as JPEG, greying the edit otherwise.
  void cbExportImageFormatChange();

 protected:
  // For the levels above (see TzrMainDlg::TDeferCreate).
  TzrDocumentDlg(QWidget* parent, TDeferCreate);
  // The main dialog's, then this level's lists: image formats, pixel formats, rich-text
  // encodings and both resolutions.
  void FormCreate() override;

  // Document settings of the filter; null without a filter or for one of another kind.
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

// Shows a resolution in a DPI list: -1 is "As Source"; a value the list lacks gets an item in
// its order, so OK keeps it.
void SelectDPI(QComboBox* list, int dpi);
// The selected resolution; -1 for "As Source".
int SelectedDPI(const QComboBox* list);

}  // namespace zandrel
