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
  explicit TzrImage(QWidget* parent = nullptr);

  const TPicture& Picture() const { return picture_; }
  // Copies the picture.
  void SetPicture(const TPicture& picture);
  void ClearPicture();
  bool Stretch = false;
  bool Center = false;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TPicture picture_;
};

class TzrImgPrvwDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TzrImgPrvwDlg(QWidget* parent = nullptr);

  // Copies the picture and sizes the window's client area to it plus the border on each side;
  // a picture larger than the screen is shown scaled down to fit, keeping its proportions.
  void ShowPicture(const TPicture& picture);

  QFrame* Panel1 = nullptr;
  TzrImage* Image1 = nullptr;
};

}  // namespace zandrel
