# SPDX-License-Identifier: MIT
# The report library's reference documentation, made by Doxygen from the headers' comments
# (docs/doxygen-filter reads them) and the pages in docs/:
#   cmake --build build --target docs      ->  build/docs/html/index.html
# The headers a program using the library works with. Every declaration in them has a comment,
# which a test checks; the other installed headers are the inner parts these include.
set(ZANDREL_PUBLIC_HEADERS
  ${CMAKE_CURRENT_BINARY_DIR}/include/zandrel/Version.h
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/Color.h
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/DataSet.h
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/Font.h
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/Graphics.h
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/Types.h
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/Services.h
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/AsciiText.h
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/Bytes.h
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/Calendar.h
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/CodePage.h
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/Dib.h
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/Files.h
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/FontFile.h
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/Jpeg.h
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/RichTextReader.h
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/RichTextWriter.h
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/RuntimeFolder.h
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/Settings.h
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/SystemInfo.h
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/TextMetrics.h
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/TrueType.h
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/WmfWriter.h
  ${CMAKE_CURRENT_SOURCE_DIR}/reportengine/QuickRep.h
  ${CMAKE_CURRENT_SOURCE_DIR}/reportengine/QRCustomBand.h
  ${CMAKE_CURRENT_SOURCE_DIR}/reportengine/QRControls.h
  ${CMAKE_CURRENT_SOURCE_DIR}/reportengine/ExportFilter.h
  ${CMAKE_CURRENT_SOURCE_DIR}/reportengine/QRLayout.h
  ${CMAKE_CURRENT_SOURCE_DIR}/reportengine/QRPageReader.h
  ${CMAKE_CURRENT_SOURCE_DIR}/reportengine/QRPageSet.h
  ${CMAKE_CURRENT_SOURCE_DIR}/reportengine/QRPageSource.h
  ${CMAKE_CURRENT_SOURCE_DIR}/reportengine/QRPreview.h
  ${CMAKE_CURRENT_SOURCE_DIR}/reportengine/QRPrinter.h
  ${CMAKE_CURRENT_SOURCE_DIR}/reportengine/QRReportFile.h
  ${CMAKE_CURRENT_SOURCE_DIR}/reportengine/QRText.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/ReportExport.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/ExportUtils.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/DocumentExport.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/ExportImages.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/SpillBuffer.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/pdf/PdfExport.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/pdf/PdfConstants.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/pdf/PdfContent.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/pdf/PdfCrypto.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/pdf/PdfDeflate.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/pdf/PdfFonts.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/pdf/PdfFormat.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/pdf/PdfObjects.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/pdf/PdfOptions.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/pdf/PdfTextCache.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/excel/ExcelExport.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/excel/XlsxExport.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/excel/ExcelSheetFilter.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/excel/ExcelWorkbook.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/excel/ExcelGrid.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/excel/ExcelAnchor.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/excel/ExcelDrawing.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/excel/ExcelRecords.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/excel/ExcelByteWriter.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/excel/ExcelOleStream.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/rtf/RtfExport.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/rtf/RtfBodyBuffer.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/rtf/RtfDocument.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/rtf/RtfDrawing.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/rtf/RtfLineFrames.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/rtf/RtfParagraphs.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/rtf/RtfRichText.h
  ${CMAKE_CURRENT_SOURCE_DIR}/export/rtf/RtfSyntax.h
  ${CMAKE_CURRENT_SOURCE_DIR}/dialogs/SetupDialogs.h
  ${CMAKE_CURRENT_SOURCE_DIR}/dialogs/MainExportDialog.h
  ${CMAKE_CURRENT_SOURCE_DIR}/dialogs/DocumentExportDialog.h
  ${CMAKE_CURRENT_SOURCE_DIR}/dialogs/PdfSetupDialog.h
  ${CMAKE_CURRENT_SOURCE_DIR}/dialogs/ExcelSetupDialog.h
  ${CMAKE_CURRENT_SOURCE_DIR}/dialogs/RtfSetupDialog.h
  ${CMAKE_CURRENT_SOURCE_DIR}/dialogs/ImagePreviewDialog.h
  ${CMAKE_CURRENT_SOURCE_DIR}/dialogs/DialogConstants.h
  ${CMAKE_CURRENT_SOURCE_DIR}/controls/RichTextControls.h)
set(zandrel_doc_pages ${CMAKE_CURRENT_SOURCE_DIR}/docs/using-the-library.md)

find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  return()
endif()
function(zandrel_doxyfile name output extractAll html)
  set(ZANDREL_DOCS_OUTPUT ${output})
  set(ZANDREL_DOCS_EXTRACT_ALL ${extractAll})
  set(ZANDREL_DOCS_HTML ${html})
  list(JOIN ARGN " " ZANDREL_DOCS_INPUT)
  file(MAKE_DIRECTORY ${output})
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/docs/Doxyfile.in ${output}/${name} @ONLY)
endfunction()

# The reference shows every installed header, the public ones with all their comments.
zandrel_doxyfile(Doxyfile ${CMAKE_CURRENT_BINARY_DIR}/docs YES YES
  ${zandrel_doc_pages} ${CMAKE_CURRENT_BINARY_DIR}/include/zandrel/Version.h ${zandrel_report_headers})
add_custom_target(docs
  COMMAND ${DOXYGEN_EXECUTABLE} ${CMAKE_CURRENT_BINARY_DIR}/docs/Doxyfile
  COMMAND ${CMAKE_COMMAND} -E echo "The reference is in ${CMAKE_CURRENT_BINARY_DIR}/docs/html/index.html"
  WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} VERBATIM)
# The check reads only the public headers and lists what it finds without a comment.
zandrel_doxyfile(Doxyfile-check ${CMAKE_CURRENT_BINARY_DIR}/docs-check NO NO ${ZANDREL_PUBLIC_HEADERS})
