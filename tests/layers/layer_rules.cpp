/*
 * Three checks compare the tree with text tables and return a list of violations. The include and
 * host-call checks ask git for the files, read the chosen sources line by line and match them with
 * regular expressions; the link check reads symbol names out of built archives with nm. Parsing
 * the table, and listing files or symbols, adds problems to the same list, and a check returns
 * early when that list is not empty, so a broken table or root is not buried under false findings.
 * The include and link checks share one layer parser and lookup.
 */
#include "tests/layers/layer_rules.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace layers {

namespace fs = std::filesystem;

namespace {

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  // A blank string has no first character to start from, and substr would throw on npos.
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The table's lines without comments and blank lines, with their numbers.
std::vector<std::pair<int, std::string>> table_lines(const fs::path& table, std::vector<Violation>& problems) {
  std::ifstream in(table);
  // The loop below then reads nothing, so callers learn of the failure from `problems`, not from
  // the empty result.
  if (!in) problems.push_back({table.string(), 0, "cannot read the table"});
  std::vector<std::pair<int, std::string>> lines;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    // Counted before the filter, so a reported number is the line's place in the table file.
    ++number;
    line = trim(line);
    if (!line.empty() && line[0] != '#') lines.emplace_back(number, line);
  }
  return lines;
}

bool is_source(const std::string& path) {
  const std::string ext = fs::path(path).extension().string();
  return ext == ".h" || ext == ".cpp" || ext == ".c" || ext == ".inc";
}

// Runs a command through the shell; its exit status (-1 if it could not run), its output and
// errors in `out`.
int run(const std::string& command, std::string& out) {
  // The redirect binds to the last command of the string, so callers pass a single one.
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  // Appended by length, not as a C string: the file list from git holds NUL bytes.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // This is a wait status (exit code 1 reads as 256 on Linux), so callers compare it with 0 and
  // nothing else.
  return ::pclose(pipe);
}

// The files git knows under `root`, tracked or new but not ignored: a build tree inside the
// source tree is ignored whatever its name, and a new file is checked before it is committed.
std::vector<std::string> known_files(const fs::path& root, std::vector<Violation>& problems) {
  std::string out;
  // With -z the paths come unquoted and ended by NUL, so blanks and non-ASCII letters in a name
  // survive.
  if (run("git -C '" + root.string() + "' ls-files -z --cached --others --exclude-standard", out) != 0) {
    problems.push_back({root.string(), 0, "cannot list the files git knows: " + trim(out)});
    return {};
  }
  std::vector<std::string> files;
  std::istringstream in(out);
  for (std::string path; std::getline(in, path, '\0');) {
    // The index still lists a tracked file that was deleted from the work tree; it cannot be read,
    // so it is dropped.
    if (fs::is_regular_file(root / path)) files.push_back(path);
  }
  // included_file searches this list by halves and needs it sorted; violations come out in path
  // order too.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> sources(const std::vector<std::string>& known, const std::vector<std::string>& under) {
  std::vector<std::string> files;
  for (const std::string& path : known) {
    // The added slash keeps "game" from matching a path such as "gameplay/a.cpp".
    const bool inside = std::any_of(under.begin(), under.end(),
                                    [&](const std::string& top) { return path.rfind(top + "/", 0) == 0; });
    if (inside && is_source(path) && path.find("/corpus/") == std::string::npos) files.push_back(path);
  }
  return files;
}

std::vector<std::string> top_folders(const std::vector<std::string>& known) {
  std::vector<std::string> tops;
  for (const std::string& path : known) {
    const auto slash = path.find('/');
    // A file directly in the root has no top folder, so check_includes does not look at it.
    if (slash == std::string::npos) continue;
    const std::string top = path.substr(0, slash);
    if (std::find(tops.begin(), tops.end(), top) == tops.end()) tops.push_back(top);
  }
  return tops;
}

// "wormpit/pc" holds "wormpit/pc/pc.h" but neither "wormpit/pcx/a.h" nor the bare "wormpit/pc".
// The size test comes first, so the index of the slash is in range.
bool starts_with_folder(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// One row of the layer table, "folder: allowed folders". An empty right side leaves the folder its
// own files alone.
struct Layer {
  std::string folder;
  bool anything = false;
  std::vector<std::string> allowed;
};

// The folder of the table that holds `path`: the longest that it starts with.
const Layer* layer_of(const std::vector<Layer>& table, const std::string& path) {
  const Layer* best = nullptr;
  for (const Layer& layer : table) {
    // The result points into `table`, and callers compare such pointers, so the vector must stay
    // unchanged while they are in use. Of two rows with the same folder the first wins.
    if (starts_with_folder(path, layer.folder) && (!best || layer.folder.size() > best->folder.size())) best = &layer;
  }
  return best;
}

std::vector<Layer> read_layers(const fs::path& table, std::vector<Violation>& problems) {
  std::vector<Layer> layers;
  for (const auto& [number, line] : table_lines(table, problems)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) {
      // A bad row is reported and skipped, so one run shows all the rows without a colon.
      problems.push_back({table.string(), number, "no ':' after the folder"});
      continue;
    }
    Layer layer{trim(line.substr(0, colon)), false, words(line.substr(colon + 1))};
    // The star counts when it stands alone; beside other words it is just another folder name.
    layer.anything = layer.allowed.size() == 1 && layer.allowed[0] == "*";
    layers.push_back(layer);
  }
  return layers;
}

// Every include form: "quoted" (beside the file first, then from the root) and <angled>.
const std::regex kInclude(R"re(^\s*#\s*include\s*(["<])([^">]+)[">])re");

// The tree's file an include names, as a path from the root, or "" for a header from outside
// the tree. A quoted include is looked for beside the including file first, as the compiler
// does, so "../runtime/session.h" is found; then, as an angled one, from the root, where a
// path in one of the tree's folders is the tree's even before the header is written.
std::string included_file(const std::string& including, char delimiter, const std::string& target,
                          const std::vector<std::string>& known, const std::vector<std::string>& tops) {
  if (delimiter == '"') {
    // Worked out on the text, without the disk: "../runtime/session.h" in wormpit/music/a.cpp
    // becomes "wormpit/runtime/session.h".
    const std::string beside = (fs::path(including).parent_path() / target).lexically_normal().generic_string();
    if (std::binary_search(known.begin(), known.end(), beside)) return beside;
  }
  const std::string from_root = fs::path(target).lexically_normal().generic_string();
  const std::string top = from_root.substr(0, from_root.find('/'));
  // "vector" has no slash and "other/x.h" no known top folder, so both count as outside the tree.
  const bool in_tree = from_root.find('/') != std::string::npos && std::find(tops.begin(), tops.end(), top) != tops.end();
  return in_tree ? from_root : "";
}

}  // namespace

std::vector<Violation> check_includes(const fs::path& root, const fs::path& table) {
  std::vector<Violation> found;
  const std::vector<Layer> layers = read_layers(table, found);
  const std::vector<std::string> known = known_files(root, found);
  // Going on with rows missing would blame files whose folder merely failed to parse.
  if (!found.empty()) return found;
  const std::vector<std::string> tops = top_folders(known);
  for (const std::string& relative : sources(known, tops)) {
    const Layer* own = layer_of(layers, relative);
    if (!own) {
      found.push_back({relative, 0, "no folder of the layer table holds this file"});
      continue;
    }
    if (own->anything) continue;
    std::ifstream in(root / relative);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      std::smatch m;
      // The pattern is anchored at the line's start, so an include behind "//" does not match.
      if (!std::regex_search(line, m, kInclude)) continue;
      const std::string target = included_file(relative, m.str(1)[0], m[2], known, tops);
      if (target.empty()) continue;
      const Layer* to = layer_of(layers, target);
      // The same row means the same layer, also between subfolders that have no row of their own.
      if (to == own) continue;
      // A target that no row holds goes by its top folder, so a row can still allow it by that
      // name.
      const std::string to_folder = to ? to->folder : target.substr(0, target.find('/'));
      if (std::find(own->allowed.begin(), own->allowed.end(), to_folder) == own->allowed.end()) {
        found.push_back({relative, number, own->folder + " may not include " + target});
      }
    }
  }
  return found;
}

std::vector<Violation> check_host_calls(const fs::path& root, const fs::path& table) {
  std::vector<Violation> found;
  struct Rule {
    std::string what;
    std::regex pattern;
    std::vector<std::string> allowed;
  };
  std::vector<Rule> rules;
  for (const auto& [number, line] : table_lines(table, found)) {
    // The first and the last separator are taken, so the pattern between them may itself contain "
    // | ".
    const auto first = line.find(" | ");
    const auto last = line.rfind(" | ");
    if (first == std::string::npos || first == last) {
      found.push_back({table.string(), number, "want WHAT | PATTERN | PATHS"});
      continue;
    }
    try {
      // For "a | b | c" the separators are at 1 and 5: the pattern is 5 - 1 - 3 = 1 character from
      // 4, "b", and the paths start at 8.
      rules.push_back({trim(line.substr(0, first)), std::regex(trim(line.substr(first + 3, last - first - 3))),
                       words(line.substr(last + 3))});
    } catch (const std::regex_error& e) {
      found.push_back({table.string(), number, std::string("bad pattern: ") + e.what()});
    }
  }
  // Listed even after table problems, so one run reports both kinds.
  const std::vector<std::string> known = known_files(root, found);
  if (!found.empty()) return found;
  for (const std::string& relative : sources(known, {"wormpit", "game"})) {
    std::ifstream in(root / relative);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      // Text after "//" is cut off, so naming a host call in such a comment is no violation;
      // without one, npos keeps the whole line.
      const std::string code = line.substr(0, line.find("//"));
      for (const Rule& rule : rules) {
        if (!std::regex_search(code, rule.pattern)) continue;
        // A plain prefix test: an entry can be a folder, a file, or a stem that covers both its .h
        // and .cpp.
        const bool allowed = std::any_of(rule.allowed.begin(), rule.allowed.end(),
                                         [&](const std::string& prefix) { return relative.rfind(prefix, 0) == 0; });
        if (!allowed) found.push_back({relative, number, rule.what + " outside the files allowed: " + trim(line)});
      }
    }
  }
  return found;
}

namespace {

// What nm lists of an archive's global symbols: those it defines for good, and those it needs.
struct Symbols {
  std::set<std::string> defined;
  std::set<std::string> undefined;
};

// nm prints "U name" for a needed symbol and "address T name" for a defined one; the headings of
// the archive's members are single words and fall through. Names stay mangled, so they compare
// exactly between archives.
bool read_symbols(const fs::path& archive, Symbols& symbols, std::string& error) {
  std::string text;
  if (run("nm -g '" + archive.string() + "'", text) != 0) {
    error = "nm cannot read it: " + trim(text);
    return false;
  }
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> w = words(line);
    if (w.size() == 2 && w[0] == "U") symbols.undefined.insert(w[1]);
    // Weak and common definitions (inline functions, templates) are everyone's.
    if (w.size() == 3 && w[1].size() == 1 && std::string("TDBRGS").find(w[1][0]) != std::string::npos) {
      symbols.defined.insert(w[2]);
    }
  }
  return true;
}

std::string demangled(const std::string& symbol) {
  int status = 0;
  char* name = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
  // A C function's name is not a mangled one, so the status is not 0 and the symbol is returned as
  // it stands.
  const std::string text = status == 0 && name ? name : symbol;
  // The demangler allocates the buffer with malloc; the text was copied above, and free accepts
  // null.
  std::free(name);
  return text;
}

// Matches "pc::register_sdl_backend()"; a function with parameters does not end in "_backend()"
// and is no registration.
bool is_backend_registration(const std::string& name) {
  return name.rfind("pc::register_", 0) == 0 && name.size() > 10 && name.compare(name.size() - 10, 10, "_backend()") == 0;
}

}  // namespace

std::vector<Violation> check_links(const fs::path& table, const std::vector<Library>& libraries) {
  std::vector<Violation> found;
  const std::vector<Layer> layers = read_layers(table, found);
  // symbols[i] belongs to libraries[i]; the indices in `owner` rely on the same order.
  std::vector<Symbols> symbols(libraries.size());
  for (size_t i = 0; i < libraries.size(); ++i) {
    std::string error;
    if (!read_symbols(libraries[i].archive, symbols[i], error)) found.push_back({libraries[i].archive.string(), 0, error});
  }
  if (!found.empty()) return found;
  std::map<std::string, size_t> owner;
  for (size_t i = 0; i < libraries.size(); ++i) {
    // emplace keeps the first library when two define the same symbol.
    for (const std::string& s : symbols[i].defined) owner.emplace(s, i);
  }
  for (size_t i = 0; i < libraries.size(); ++i) {
    // The slash is needed because layer_of matches paths inside a folder, not the folder's bare
    // name.
    const Layer* own = layer_of(layers, libraries[i].folder + "/");
    for (const std::string& s : symbols[i].undefined) {
      const auto it = owner.find(s);
      // Skipped here: symbols none of the libraries defines, such as the C library's, and those
      // another object of the same archive supplies.
      if (it == owner.end() || it->second == i || !own || own->anything) continue;
      const std::string& to = libraries[it->second].folder;
      // The called library's folder is compared by its exact name, so it must be spelled as in the
      // table.
      if (to == own->folder || std::find(own->allowed.begin(), own->allowed.end(), to) != own->allowed.end()) continue;
      const std::string name = demangled(s);
      if (own->folder == "wormpit/runtime" && is_backend_registration(name)) continue;
      found.push_back({libraries[i].archive.filename().string(), 0, own->folder + " calls " + name + " of " + to});
    }
  }
  return found;
}

std::string describe(const std::vector<Violation>& violations) {
  std::string text;
  for (const Violation& v : violations) text += v.file + ":" + std::to_string(v.line) + ": " + v.what + "\n";
  return text;
}

}  // namespace layers
