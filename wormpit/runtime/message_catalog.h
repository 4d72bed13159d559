// A program's texts in another language: a compiled message catalog (the binary file msgfmt
// makes from a translator's .po file), read whole and looked up by the original text.
#pragma once

#include <string>
#include <unordered_map>

namespace pc {

class MessageCatalog {
 public:
  // Reads the catalog at `path`; false with `error` naming the file and the reason (missing,
  // not a catalog, cut short), leaving the catalog as it was.
  bool load(const std::string& path, std::string& error);
  // The translation of `original`, or nullptr where the catalog has none (or an empty one).
  const std::string* find(const std::string& original) const;
  bool empty() const { return translations_.empty(); }

 private:
  std::unordered_map<std::string, std::string> translations_;
};

// Where the catalog of `domain` in `language` lies under a locale directory, as gettext lays
// them out: LOCALE_DIR/LANGUAGE/LC_MESSAGES/DOMAIN.mo.
std::string catalog_path(const std::string& locale_dir, const std::string& language, const std::string& domain);

}  // namespace pc
