// SPDX-License-Identifier: MIT
// TextExtent calls per second on the strings a report measures: client names, telephone
// numbers and e-mail addresses, in the report's fonts. Each rate is the best of several runs
// (three by default); the first calls, which read the font files, happen once.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchCommon.h"
#include "platform/TextMetrics.h"

using namespace zandrel;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  TCommandSyntax syntax;
  syntax.Program = "bench_text_extent";
  syntax.Usage = {"[--runs N]"};
  syntax.Description = "Counts TextExtent calls per second on the strings a report measures, in its fonts.\n";
  syntax.Groups = {{"", {{"--runs", "", "N", "runs of each measure, the best kept (default 3)", TakeCount("--runs", runs)}}, 17}};
  ReadBenchArguments(syntax, argc, argv);
  const std::vector<std::string> texts = {
      "Mr J. van der Merwe", "Mrs A. Naidoo-Pillay", "Dr Zoë Müller-Lüdenscheidt",
      "021 555 0199", "+27 (0)82 555 0123", "jvdmerwe@example.co.za",
      "Sunrise Brokers (Pty) Ltd", "Q-2024-000153", "Page 12 of 40", "Cell", "Fax",
      "Extracted contact details of quotes, sorted by insurer and client name"};
  std::vector<TFont> fonts = {TFont("Arial", 8), TFont("Arial", 10, fsBold),
                              TFont("Times New Roman", 12), TFont("Courier New", 9)};

  // The first call per font finds, reads and parses the font file.
  const auto coldStart = Clock::now();
  for (const TFont& font : fonts) TextExtent(font, "W");
  const double cold = Seconds(Clock::now() - coldStart);

  size_t characters = 0;
  for (const auto& text : texts) characters += text.size();

  long long sink = 0;
  const int rounds = 200000;
  // One font for a long run, as one band's controls usually share a font.
  const double same = BestSeconds(runs, [&] {
    for (int r = 0; r < rounds; ++r)
      for (const auto& text : texts) sink += TextExtent(fonts[0], text).cx;
  });
  const double sameCalls = double(rounds) * texts.size();

  // The font changes at every call.
  const double mixed = BestSeconds(runs, [&] {
    for (int r = 0; r < rounds; ++r)
      for (size_t i = 0; i < texts.size(); ++i) sink += TextExtent(fonts[i % fonts.size()], texts[i]).cx;
  });

  // Text outside Latin-1 takes the cmap lookup for every character.
  const std::vector<std::string> cyrillic = {"Иванов Пётр Сергеевич", "Страховая компания «Надёжность»",
                                             "Ελληνική Ασφαλιστική", "Łódź Ubezpieczenia Spółka"};
  size_t cyrillicCharacters = 0;
  for (const auto& text : cyrillic) cyrillicCharacters += text.size();
  const double wide = BestSeconds(runs, [&] {
    for (int r = 0; r < rounds; ++r)
      for (const auto& text : cyrillic) sink += TextExtent(fonts[0], text).cx;
  });

  std::printf("text_extent: first call for 4 fonts (find, read, parse): %.2f ms\n", cold * 1e3);
  std::printf("text_extent: same font:     %.2f million calls/s, %.0f million characters/s\n",
              sameCalls / same / 1e6, double(rounds) * characters / same / 1e6);
  std::printf("text_extent: changing font: %.2f million calls/s\n", sameCalls / mixed / 1e6);
  std::printf("text_extent: beyond Latin-1:  %.2f million calls/s (%.1f bytes per string)\n",
              double(rounds) * cyrillic.size() / wide / 1e6,
              double(cyrillicCharacters) / cyrillic.size());
  std::printf("text_extent: %zu strings of %.1f bytes on average (checksum %lld)\n", texts.size(),
              double(characters) / texts.size(), sink);
  return 0;
}
