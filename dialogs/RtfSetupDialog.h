// SPDX-License-Identifier: MIT
// The RTF export's setup dialog: the document dialog plus binary picture data and the
// optimisation mode, its lists narrowed to what the RTF writer takes.
#pragma once

#include "dialogs/DocumentExportDialog.h"

namespace zandrel {

class TzrRTFExportSettings;

// "RTF Export Setup", the dialog an RTF export shows when its settings ask for one. It edits
// the filter's TzrRTFExportSettings: the document dialog's options (hyperlinks included), the
// background picture placed once (no tiling, no page colour), binary picture data and the
// optimisation mode.
class TzrRTFDlg : public TzrDocumentDlg {
  Q_OBJECT

 public:
  // A dialog over the parent, its controls built and its lists filled; set Filter before
  // showing it.
  explicit TzrRTFDlg(QWidget* parent = nullptr);

  // The document dialog's steps with this level's controls. btnOKClick runs the document
  // dialog's first and then stores the RTF choices, even when a rejected page list keeps the
  // dialog open.
  void ApplyCaptions() override;
  void FormShow() override;
  void btnOKClick() override;

  // The controls (see TzrMainDlg), with the settings they show and OK writes.

  QCheckBox* chkGraphicDataInBinary = nullptr;  // in the image group: Preferences.GraphicDataInBinary
  QLabel* lblOptimizationMode = nullptr;        // "Optimization Mode"
  QComboBox* cbEncodingType = nullptr;          // OptimizationMode: positional accuracy or ease of editing

 protected:
  // The document dialog's lists without GIF and Tile, and the optimisation modes.
  void FormCreate() override;

 private:
  void Build();
  TzrRTFExportSettings* RTFSettings() const;
};

}  // namespace zandrel
