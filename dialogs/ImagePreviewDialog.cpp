// SPDX-License-Identifier: MIT
#include "dialogs/ImagePreviewDialog.h"

#include <QFrame>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "dialogs/DialogConstants.h"

namespace zandrel {

// Shows a picture in a small tool window sized to fit it. The image widget keeps the picture and
// draws it in paintEvent, reading Stretch and Center at each paint; setting or clearing the
// picture only schedules that paint. The dialog puts one such widget inside a bordered panel, and
// ShowPicture hands it the picture, then sizes and centres the window without making it visible.
TzrImage::TzrImage(QWidget* parent) : QWidget(parent) {}

void TzrImage::SetPicture(const TPicture& picture) {
  picture_.Assign(picture);
  update();
}

void TzrImage::ClearPicture() {
  picture_.Clear();
  update();
}

void TzrImage::paintEvent(QPaintEvent*) {
  // Leaves just the background and keeps Graphic() from being used without a picture.
  if (picture_.Empty()) return;
  QPainter painter(this);
  QSizeF size(picture_.Width(), picture_.Height());
  if (Stretch) size.scale(QSizeF(width(), height()), Qt::IgnoreAspectRatio);
  // A 100-wide picture in a 300-wide widget starts at x = 100; a wider one starts at a negative x
  // and is cropped equally on both sides. When stretched, the offset is zero.
  const QPointF origin = Center ? QPointF((width() - size.width()) / 2, (height() - size.height()) / 2) : QPointF();
  picture_.Graphic()->Draw(painter, QRectF(origin, size));
}

TzrImgPrvwDlg::TzrImgPrvwDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName("zrImgPrvwDlg");
  setWindowTitle(dlg::SPreview);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameShape(QFrame::NoFrame);
  // Without this the panel would not paint the Window colour set below.
  Panel1->setAutoFillBackground(true);
  QPalette palette = Panel1->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Base));
  Panel1->setPalette(palette);
  layout->addWidget(Panel1);
  auto* inner = new QVBoxLayout(Panel1);
  inner->setContentsMargins(dlg::kPreviewBorder, dlg::kPreviewBorder, dlg::kPreviewBorder, dlg::kPreviewBorder);
  Image1 = new TzrImage(Panel1);
  Image1->setObjectName("Image1");
  Image1->Stretch = true;
  Image1->Center = true;
  inner->addWidget(Image1);
}

void TzrImgPrvwDlg::ShowPicture(const TPicture& picture) {
  Image1->SetPicture(picture);
  QSize client(picture.Width() + 2 * dlg::kPreviewBorder, picture.Height() + 2 * dlg::kPreviewBorder);
  if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
    // A window frame takes some room; a huge scan should not open a window past the screen.
    const QSize room = screen->availableGeometry().size() - QSize(40, 80);
    if (client.width() > room.width() || client.height() > room.height()) {
      QSize image(picture.Width(), picture.Height());
      // The border is taken off before scaling and added back after, so only the picture shrinks
      // and the total stays within the room. A 4000 by 2000 picture keeps its 2:1 shape.
      image.scale(room - QSize(2 * dlg::kPreviewBorder, 2 * dlg::kPreviewBorder), Qt::KeepAspectRatio);
      client = image + QSize(2 * dlg::kPreviewBorder, 2 * dlg::kPreviewBorder);
    }
    resize(client);
    // Comes after resize because rect() must already have the new size.
    move(screen->availableGeometry().center() - rect().center());
  } else {
    resize(client);
  }
}

}  // namespace zandrel
