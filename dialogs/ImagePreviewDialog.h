// SPDX-License-Identifier: MIT
// The small window that shows the chosen background picture at its own size, and the picture
// control it and the setup dialogs share.
#pragma once

#include <QDialog>
#include <QWidget>

#include "platform/Graphics.h"

class QFrame;

namespace zandrel {

// Shows a picture: stretched over the control, or at its own size; centred in what is left.
class TzrImage : public QWidget {
  Q_OBJECT

 public:
  // An empty picture control.
  explicit TzrImage(QWidget* parent = nullptr);

  // The picture shown (the control's own copy); empty shows nothing.
  const TPicture& Picture() const { return picture_; }
  // Copies the picture and repaints.
  void SetPicture(const TPicture& picture);
  // Empties the picture and repaints.
  void ClearPicture();
  // Stretch: drawn over the whole control, proportions not kept; else at its own size in
  // pixels. Center: centred in the control; else at its top left. Read when painting.
  bool Stretch = false;
  bool Center = false;

 protected:
  // Draws the picture as Stretch and Center say.
  void paintEvent(QPaintEvent* event) override;

 private:
  TPicture picture_;
};

// The "Preview" tool window of the Background tab: the picture inside a 5-pixel border in the
// window colour. Shown modally by the setup dialogs' Preview button.
class TzrImgPrvwDlg : public QDialog {
  Q_OBJECT

 public:
  // An empty preview over the parent; ShowPicture gives it its picture and size.
  explicit TzrImgPrvwDlg(QWidget* parent = nullptr);

  // Copies the picture and sizes the window's client area to it plus the border on each side;
  // a picture larger than the screen is shown scaled down to fit, keeping its proportions.
  void ShowPicture(const TPicture& picture);

  QFrame* Panel1 = nullptr;   // the borderless panel in the window colour that makes the border
  TzrImage* Image1 = nullptr;  // the picture, stretched and centred over the panel's inside
};

}  // namespace zandrel
