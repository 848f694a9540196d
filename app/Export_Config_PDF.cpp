// The main form's PDF export component: saves at once, without a setup dialog, with
// compressed content, JPEG images at quality 80, rich text as 300 dpi images, no link
// annotations, and the viewer asked to centre its window.
#include "app/Export_Config.h"
#include "export/pdf/gtQRXport_PDF.h"

void ConfigureMainFormPDFExport() {
  TgtQRPDFExport pdf(PDFExportSettings());
  pdf.SetVisible(true);
  pdf.SetRestrictToPages(false);
  pdf.SetShowSetupDialog(false);
  pdf.SetBackgroundColor(clWhite);
  pdf.SetBackgroundImageDisplayType(dtCenter);
  pdf.DocInfo().SetCreator("QuickReport");
  pdf.SetExportImageFormat(ifJPG);
  pdf.SetImageDPI(-1);
  pdf.SetImagePixelFormat(pf16bit);
  pdf.SetIncludedItems({ikText, ikImage, ikLine, ikShape, ikRichText});
  pdf.SetJPEGQuality(80);
  pdf.SetOptimizeBackgroundPainting(false);
  pdf.SetRichTextDPI(300);
  pdf.SetRichTextEncodingType(rtImage);
  pdf.Preferences().SetActiveHyperLinks(false);
  pdf.SetCompressed(true);
  pdf.SetCompressionMethod(cmMaxCompress);
  pdf.ViewerPreferences().CenterWindow = true;
}
