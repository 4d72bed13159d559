/*
 * Turns the game's Korean strings into the Johab bytes it draws, translated when a catalog is
 * loaded. The Korean string itself is the lookup key, and it is also the fallback when a
 * translation is absent. ChooseLanguage sets the catalog that ShownText and Translated then
 * consult, so it has to come before drawing.
 */
#include "game/texts.h"

#include <cstdio>
#include <optional>

#include "wormpit/hangul/johab.h"
#include "wormpit/runtime/data_dir.h"
#include "wormpit/runtime/message_catalog.h"
#include "wormpit/runtime/output_line.h"

namespace game {

namespace {

constexpr int16_t kLatinWidth = 8;
constexpr int16_t kSyllableWidth = 16;

// The catalog in use, none for Korean; kept for the whole program run, so that a program
// started again (--again) neither reads it nor reports its absence twice.
std::optional<pc::MessageCatalog> g_catalog;
std::string g_language = "ko";

std::string CatalogPath(const std::string& language) {
  // An empty directory becomes "."; otherwise the path would start at the file system's root.
  const std::string exe_dir = pc::executable_dir();
  return pc::catalog_path((exe_dir.empty() ? "." : exe_dir) + "/" + WORMPIT_LOCALE_FROM_BIN, language, kTextDomain);
}

}  // namespace

void ChooseLanguage(const std::string& language) {
  if (language == g_language) return;
  // Recorded before loading, so a failed load is not tried again for the same language.
  g_language = language;
  g_catalog.reset();
  if (language == "ko") return;
  pc::MessageCatalog catalog;
  std::string error;
  if (!catalog.load(CatalogPath(language), error)) {
    pc::end_output_line();
    std::fprintf(stderr, "wormpit: the texts stay Korean: %s\n", error.c_str());
    return;
  }
  g_catalog = std::move(catalog);
}

bool Translated() { return g_catalog.has_value(); }

std::string EnglishText(const char* korean) {
  // Separate from g_catalog, since the help page needs English while the game shows Korean. It
  // loads once, on the first call; a failure is kept too and gives empty strings.
  static const std::optional<pc::MessageCatalog> english = [] {
    pc::MessageCatalog catalog;
    std::string error;
    return catalog.load(CatalogPath("en"), error) ? std::optional(std::move(catalog)) : std::nullopt;
  }();
  const std::string* translation = english ? english->find(korean) : nullptr;
  return translation ? *translation : std::string();
}

std::string ShownText(const char* korean) {
  const std::string* translation = g_catalog ? g_catalog->find(korean) : nullptr;
  // A character the fonts do not have shows as '?'.
  return wormpit::Utf8ToJohabShown(translation ? *translation : std::string(korean));
}

int16_t TextWidth(const std::string& johab) {
  int16_t width = 0;
  for (size_t i = 0; i < johab.size(); ++i) {
    if (static_cast<uint8_t>(johab[i]) < 0x80) {
      width = static_cast<int16_t>(width + kLatinWidth);
    } else {
      width = static_cast<int16_t>(width + kSyllableWidth);
      // Skips the second byte, which may itself be below 0x80. Two syllables are 4 bytes and 32
      // pixels wide.
      ++i;
    }
  }
  return width;
}

}  // namespace game
