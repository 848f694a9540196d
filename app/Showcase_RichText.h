// SPDX-License-Identifier: MIT
// The showcase's rich-text page: in the free lower part of page 3, a rich-text control with a
// few formatted paragraphs that stretches and continues on page 4, and data-aware texts of a
// policy, so that each rich-text encoding of the exports can be seen in each format.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "export/DocumentExport.h"
#include "platform/DataSet.h"

namespace zandrel {

class TShowcase_Report;
class TzrCustomRichText;

// What the page adds to a report; the report prints from it, so it lives as long as the report.
struct TShowcaseRichText {
  // One row the data-aware texts print, whatever row the report stands on.
  std::unique_ptr<TMemDataSet> Policy;
  TzrCustomRichText* Notes = nullptr;
};

TShowcaseRichText AddShowcaseRichText(TShowcase_Report& form);

// The encodings by their command-line names: image, plain, rtf. Empty for any other name.
std::optional<TzrRichTextEncodingType> RichTextEncodingNamed(const std::string& name);

}  // namespace zandrel
