// SPDX-License-Identifier: MIT
// The texts of the setup dialogs, in one table so every caption is set in one place. An "&"
// marks the letter that selects the control with Alt; it is not shown.
#pragma once

namespace zandrel {

namespace dlg {

// Form font: 8 point "MS Sans Serif", drawn with its nearest face on this machine.
inline constexpr const char* kFormFontName = "MS Sans Serif";
// Goes with kFormFontPixels, which holds the same size in pixels; change the two together or text
// sized by one no longer matches text sized by the other.
inline constexpr int kFormFontPoints = 8;
// Qt takes a substitute family when this one is not installed, and captions then come out wider or
// narrower, so a layout cannot count on exact text widths.
inline constexpr const char* kFormFontFace = "Liberation Sans";
// Eight points at 96 pixels to the inch are 8 * 96 / 72 = 10.67, rounded to 11.
inline constexpr int kFormFontPixels = 11;
// Check boxes and radio buttons are at least this much wider than their caption.
inline constexpr int kCaptionMargin = 20;

// Keys the edits accept besides backspace.
inline constexpr const char* kPageListKeys = ",-0123456789";
// Holds neither a sign nor a comma, so a number typed with these keys is not negative and has a
// point before its decimals. The set rules on characters, not on their order: "1.2.3" consists of
// accepted keys too.
inline constexpr const char* kDecimalKeys = ".0123456789";
// Digits alone still allow an empty edit and numbers out of range, so the code that reads such an
// edit has to check both, as the document dialog does for the JPEG quality.
inline constexpr const char* kDigitKeys = "0123456789";

// The main export dialog's captions and lists (TzrMainDlg).
inline constexpr const char* SPreferences = "Preferences";
inline constexpr const char* SPageRange = "Page Range:";
inline constexpr const char* SAllPages = "&All Pages";
inline constexpr const char* SPagesColon = "&Pages:";
// The example keeps to the characters of kPageListKeys: digits, the comma between entries and the
// hyphen inside a range. A blank is not among them, so the text shows none in its list.
inline constexpr const char* SPageExample =
    "Enter page numbers and/or page ranges separated by commas. For example, 1,3,5-12";
// Alt+O and Alt+C belong to OK and Cancel below, so the other captions of this dialog mark other
// letters: this one its "e", Clear its "l". A new caption has to keep clear of both.
inline constexpr const char* SOpenAfterGenerate = "Op&en After Generate";
inline constexpr const char* SEMailAfterGenerate = "E-&Mail After Generate";
inline constexpr const char* SBackground = "Background";
inline constexpr const char* SBackgroundImage = "Background Image";
inline constexpr const char* SSelectImage = "&Select Image";
inline constexpr const char* SPreviewButton = "&Preview";
inline constexpr const char* SClear = "C&lear";
inline constexpr const char* SBackgroundDisplayType = "Background &Display Type";
inline constexpr const char* SBackgroundColor = "Background Colo&r";
inline constexpr const char* SClickToSelect = "Click to Select ";
inline constexpr const char* SOK = "&OK";
inline constexpr const char* SCancel = "&Cancel";
// Qt's file dialog syntax: ";;" separates the entries, and the patterns of one entry stand in
// parentheses with blanks between them. A translated text must keep that punctuation.
inline constexpr const char* SPictureFilter = "Pictures (*.bmp *.png *.jpg *.jpeg);;All files (*)";
// After "Tile" at 0 the nine positions follow row by row, so a position is found at 1 + 3 * row +
// column: "Center", in row 1 and column 1, is at 5.
inline constexpr const char* SDisplayTypes[] = {"Tile",          "Top-Left",      "Top-Center", "Top-Right",
                                                "Center-Left",   "Center",        "Center-Right",
                                                "Bottom-Left",   "Bottom-Center", "Bottom-Right"};

// The document export dialog's (TzrDocumentDlg), and the message of an edit that needs a whole
// number (EditNumber).
inline constexpr const char* SActiveHyperlinks = "Active &Hyperlinks";
inline constexpr const char* SContent = "Content";
inline constexpr const char* SIncludedItems = "Included Items:";
// From here to SKeywords the captions share one tab page and mark I, H, R, T, M, F, J, U, X, E, S,
// L, B, A and K, each once and none of them the O or C of the OK and Cancel buttons. A repeated
// letter would make Alt step between controls instead of choosing one.
inline constexpr const char* SLine = "L&ine";
inline constexpr const char* SShape = "S&hape";
inline constexpr const char* SRichText = "&RichText";
inline constexpr const char* SText = "&Text";
inline constexpr const char* SImage = "I&mage";
inline constexpr const char* SExportFormat = "Export &Format";
inline constexpr const char* SJPEGQuality = "&JPEG Quality";
inline constexpr const char* SResolution = "Resol&ution";
// The unit shown after both resolution lists, the one for images and the one for rich text. It
// marks no letter because its labels have no control to pass the focus to.
inline constexpr const char* SDPI = "DPI";
inline constexpr const char* SImagePixelFormat = "Image Pi&xel Format";
inline constexpr const char* SRichTextEncodingType = "RichText &Encoding Type";
inline constexpr const char* SRichTextResolution = "RichText Re&solution";
inline constexpr const char* SDocumentInformation = "Document Information:";
inline constexpr const char* STitle = "Tit&le";
inline constexpr const char* SSubject = "Su&bject";
inline constexpr const char* SAuthor = "&Author";
inline constexpr const char* SKeywords = "&Keywords";
// An entry's position is the number stored with it and later cast to TzrExportImageFormat, so the
// order must follow that enumeration. "JPEG" is also compared as text in
// cbExportImageFormatChange: spelled differently here, it would leave the quality edit disabled.
inline constexpr const char* SImageFormats[] = {"GIF", "JPEG", "BMP", "Metafile"};
// Positions are cast to TPixelFormat, so "Custom" keeps its place although the document dialog
// removes it from the list right after filling it.
inline constexpr const char* SPixelFormats[] = {"Device", "1 bit",  "4 bit",  "8 bit", "15 bit",
                                                "16 bit", "24 bit", "32 bit", "Custom"};
// The position is cast to TzrRichTextEncodingType when the dialog stores the choice; reordering
// the texts alone would store a different encoding than the one shown.
inline constexpr const char* SRichTextEncodings[] = {"RichText", "Image", "Plain Text"};
// Stands for a resolution of -1. SelectDPI and SelectedDPI recognise it by its text, so it must
// stay equal to the first entry of SDPIValues.
inline constexpr const char* SAsSource = "As Source";
// "As Source" must stay first and the numbers ascending: SelectDPI starts at position 1 and looks
// for the first larger number when it has to insert a resolution that is not listed.
inline constexpr const char* SDPIValues[] = {"As Source", "100", "200", "300", "400", "500", "600"};
// Numbered places in the style of QString::arg, unlike the printf-style %s and %d in
// SPasswordsDoNotMatch and SMustBeBetween. The code that fills a text has to match its style.
inline constexpr const char* SNotANumber = "%1: \"%2\" is not a whole number.";

// The preview window's caption and border in pixels (TzrImgPrvwDlg).
inline constexpr const char* SPreview = "Preview";
inline constexpr int kPreviewBorder = 5;

// The PDF setup dialog's (TzrPDFDlg), with the message of a password and its differing
// confirmation.
inline constexpr const char* SPDFExportSetup = "PDF Export Setup";
inline constexpr const char* SEmbedTrueTypeFonts = "Embed &TrueType Fonts";
inline constexpr const char* SAdvanced = "Advanced";
inline constexpr const char* SCompressDocument = "Compress &Document";
inline constexpr const char* SCompressionLevel = "Compression &Level";
inline constexpr const char* SFontEncoding = "&Font Encoding";
// From here to SCopy the letters are N, P, W, U, S, T, R, M and Y, each used once; Copy marks its
// "y" and so leaves Alt+C to Cancel.
inline constexpr const char* SEnableEncryption = "Enable E&ncryption";
inline constexpr const char* SOwnerPassword = "Owner &Password";
inline constexpr const char* SConfirmOwnerPassword = "Confirm O&wner Password";
inline constexpr const char* SUserPassword = "&User Password";
inline constexpr const char* SConfirmUserPassword = "Confirm U&ser Password";
inline constexpr const char* SUserPermissions = "User Permissions:";
inline constexpr const char* SEncryptionMethod = "Encryption Me&thod";
inline constexpr const char* SPrint = "P&rint";
inline constexpr const char* SModify = "&Modify";
inline constexpr const char* SCopy = "Cop&y";
inline constexpr const char* SViewerPreferences = "Viewer Preferences";
inline constexpr const char* SPageLayout = "Page &Layout";
inline constexpr const char* SPageMode = "Page &Mode";
inline constexpr const char* SHideUIElements = "Hide Viewer Interface Elements:";
inline constexpr const char* SMenuBar = "Menu &Bar";
inline constexpr const char* SToolBars = "&Toolbars";
inline constexpr const char* SNavigationControls = "&Navigation Controls";
inline constexpr const char* SPresentationMode = "Presentation Mode:";
inline constexpr const char* SPageTransitionEffect = "Page Transition &Effect";
inline constexpr const char* SPageTransitionDuration = "Page Transition D&uration";
inline constexpr const char* SSecs = "Secs";
inline constexpr const char* SOwner = "Owner";
inline constexpr const char* SUser = "User";
// Takes one string. With SOwner the first line reads "The Owner Passwords do not match."; the line
// break is part of the text.
inline constexpr const char* SPasswordsDoNotMatch = "The %s Passwords do not match.\r\nPlease re-enter.";
inline constexpr const char* SNone = "None";
inline constexpr const char* SCompressionLevels[] = {"Fastest", "Normal", "Maximum"};
// In the order of TzrPDFEncryptionMethod, each with its key length.
inline constexpr const char* SEncryptionMethods[] = {"RC4, 40-bit key (weak)", "RC4, 128-bit key", "AES, 256-bit key"};
// The other lists, each in the order of its enumeration.
inline constexpr const char* SFontEncodings[] = {"WinAnsiEncoding", "MacRomanEncoding", "MacExpertEncoding",
                                                 "StandardEncoding", "PDFDocEncoding"};
inline constexpr const char* SPageLayouts[] = {"Single Page", "One Column", "Two Column Left", "Two Column Right"};
inline constexpr const char* SPageModes[] = {"Use None", "Use Outlines", "Use Thumbs", "Full Screen"};
// Seventeen entries whose positions count: "None" is 0, "Dissolve" 13 and the last "Glitter" 16.
// An entry put in the middle shifts the ones after it, so the enumeration must change in the same
// way.
inline constexpr const char* STransitionEffects[] = {
    "None", "Split Horizontal Inward", "Split Horizontal Outward", "Split Vertical Inward",
    "Split Vertical Outward", "Blinds Horizontal", "Blinds Vertical", "Box Inward", "Box Outward",
    "Wipe Left To Right", "Wipe Bottom To Top", "Wipe Right To Left", "Wipe Top To Bottom", "Dissolve",
    "Glitter Left To Right", "Glitter Top To Bottom", "Glitter Top-Left To Bottom-Right"};

// The Excel setup dialog's (TzrExcelDlg), with the range message and the names it gives the
// entries.
inline constexpr const char* SExcelExportSetup = "Excel Export Setup";
inline constexpr const char* SFormatting = "Formatting";
inline constexpr const char* SColumnSpacing = "Col&umn Spacing";
inline constexpr const char* SColumns = "Columns";
inline constexpr const char* SRowSpacing = "&Row Spacing";
inline constexpr const char* SRows = "Rows";
inline constexpr const char* SDefaultGridDimensions = "Default Grid Dimensions:";
inline constexpr const char* SWidth = "&Width";
inline constexpr const char* SChars = "Chars";
inline constexpr const char* SHeight = "&Height";
inline constexpr const char* SPoints = "Points";
inline constexpr const char* SContinuousMode = "Continuo&us Mode";
inline constexpr const char* SPagesPerWorksheet = "&Pages Per Worksheet";
inline constexpr const char* SSetPageMargins = "Set Page &Margins";
inline constexpr const char* SAllTextInGeneralFormat = "&All Text in General Format";
inline constexpr const char* SPrintGridLines = "Print &Grid Lines";
inline constexpr const char* SSetPageBreaks = "Set Page &Breaks";
// Takes a name and then the lower and upper limit as two ints, in that order; printf-style
// formatting does not check a wrong order or type at run time.
inline constexpr const char* SMustBeBetween = "%s must be between %d and %d";
// This name and the three after it carry no "&", unlike the captions of the same entries, because
// text outside a control's caption would show the mark as it is.
inline constexpr const char* SColumnSpacingName = "ColumnSpacing";
inline constexpr const char* SRowSpacingName = "RowSpacing";
inline constexpr const char* SGridWidthName = "Grid dimension Width";
inline constexpr const char* SGridHeightName = "Grid dimension Height";

// The RTF setup dialog's (TzrRTFDlg).
inline constexpr const char* SRTFExportSetup = "RTF Export Setup";
inline constexpr const char* SGraphicDataInBinary = "&Graphic Data in Binary";
inline constexpr const char* SOptimizationMode = "O&ptimization Mode";
// Both texts describe a trade-off rather than a quality level, so neither position is a "better"
// value; the position alone tells the modes apart.
inline constexpr const char* SOptimizationModes[] = {"Positional Accuracy", "Ease of Editing"};

}  // namespace dlg

}  // namespace zandrel
