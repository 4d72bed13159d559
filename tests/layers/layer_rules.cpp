#include "tests/layers/layer_rules.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace layers {

namespace fs = std::filesystem;

namespace {

// Carriage returns count as blanks, so tables with Windows line ends read the same. For "  a b "
// the first and last kept characters are at 2 and 4, which gives a length of 3.
std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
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
  // No early return is needed: reading from the failed stream ends at once, and the recorded
  // problem makes the caller stop.
  if (!in) problems.push_back({table.string(), 0, "cannot read the table"});
  std::vector<std::pair<int, std::string>> lines;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    // Counted before comments and blank lines are dropped, so the number is the line's place in
    // the file.
    ++number;
    line = trim(line);
    // A '#' starts a comment only at the beginning of a line; further on it belongs to the entry,
    // where a pattern may need it.
    if (!line.empty() && line[0] != '#') lines.emplace_back(number, line);
  }
  return lines;
}

bool is_source(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".h" || ext == ".cpp" || ext == ".c" || ext == ".inc";
}

// The first two are prefixes of the path from the root, so "build-debug" and ".github" are skipped
// along with "build" and ".git". The other two match deeper in the tree as well.
bool skipped_dir(const std::string& relative) {
  return relative.rfind("build", 0) == 0 || relative.rfind(".git", 0) == 0 || relative.find("/corpus") != std::string::npos ||
         relative.find("node_modules") != std::string::npos;
}

std::vector<fs::path> sources(const fs::path& root, const std::vector<std::string>& under) {
  std::vector<fs::path> files;
  for (const std::string& top : under) {
    const fs::path dir = root / top;
    if (!fs::is_directory(dir)) continue;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
      const std::string relative = fs::relative(it->path(), root).generic_string();
      if (it->is_directory() && skipped_dir(relative)) {
        // Has to come before the iterator advances; the walk then passes the folder without
        // entering it.
        it.disable_recursion_pending();
      } else if (it->is_regular_file() && is_source(it->path())) {
        files.push_back(it->path());
      }
    }
  }
  // Directory iteration has no defined order; sorting keeps reports the same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> top_folders(const fs::path& root) {
  std::vector<std::string> tops;
  for (const auto& entry : fs::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory() && !skipped_dir(name)) tops.push_back(name);
  }
  return tops;
}

// The slash keeps "game" from claiming "games/a.h", and the size test keeps the index within the
// path.
bool starts_with_folder(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// A row of the layer table. An empty allowed list means that the folder may include only its own
// headers from the project.
struct Layer {
  std::string folder;
  bool anything = false;
  std::vector<std::string> allowed;
};

// The folder of the table that holds `path`: the longest that it starts with.
const Layer* layer_of(const std::vector<Layer>& table, const std::string& path) {
  const Layer* best = nullptr;
  for (const Layer& layer : table) {
    // With rows for "a" and "a/b", the file "a/b/c.h" belongs to "a/b" whatever the order of the
    // rows. The pointer kept here refers into the table, which must outlive it unchanged.
    if (starts_with_folder(path, layer.folder) && (!best || layer.folder.size() > best->folder.size())) best = &layer;
  }
  return best;
}

std::vector<Layer> read_layers(const fs::path& table, std::vector<Violation>& problems) {
  std::vector<Layer> layers;
  for (const auto& [number, line] : table_lines(table, problems)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) {
      problems.push_back({table.string(), number, "no ':' after the folder"});
      continue;
    }
    Layer layer{trim(line.substr(0, colon)), false, words(line.substr(colon + 1))};
    // The star counts only when it stands alone; beside other names it is just a word that no
    // folder matches.
    layer.anything = layer.allowed.size() == 1 && layer.allowed[0] == "*";
    layers.push_back(layer);
  }
  return layers;
}

// Group 1 is the path between the quotes. Includes in angle brackets do not match and so are not
// checked.
const std::regex kQuotedInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");

}  // namespace

std::vector<Violation> check_includes(const fs::path& root, const fs::path& table) {
  std::vector<Violation> found;
  const std::vector<Layer> layers = read_layers(table, found);
  if (!found.empty()) return found;
  // Taken from the disk and not from the table, so that a new folder missing from the table is
  // noticed below.
  const std::vector<std::string> tops = top_folders(root);
  for (const fs::path& file : sources(root, tops)) {
    const std::string relative = fs::relative(file, root).generic_string();
    const Layer* own = layer_of(layers, relative);
    if (!own) {
      found.push_back({relative, 0, "no folder of the layer table holds this file"});
      continue;
    }
    if (own->anything) continue;
    std::ifstream in(file);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      std::smatch m;
      if (!std::regex_search(line, m, kQuotedInclude)) continue;
      const std::string target = m[1];
      const std::string target_top = target.substr(0, target.find('/'));
      // Only project headers by their path from the root; "name.h" beside the file is its own.
      if (target.find('/') == std::string::npos || std::find(tops.begin(), tops.end(), target_top) == tops.end()) {
        continue;
      }
      const Layer* to = layer_of(layers, target);
      // Both pointers come from the same vector, so equal addresses mean the same row; a folder
      // need not list itself.
      if (to == own) continue;
      // A header in a top folder without a row of its own is judged by the top folder's name,
      // which an allowed list may still contain.
      const std::string to_folder = to ? to->folder : target_top;
      // Names are compared whole: allowing "a" does not allow "a/b" if that has its own row.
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
    // Splitting at the first and last separators lets the pattern contain " | " itself: "clock | x
    // | y | game/" gives the pattern "x | y". Equal positions mean that there is only one
    // separator.
    const auto first = line.find(" | ");
    const auto last = line.rfind(" | ");
    if (first == std::string::npos || first == last) {
      found.push_back({table.string(), number, "want WHAT | PATTERN | PATHS"});
      continue;
    }
    try {
      rules.push_back({trim(line.substr(0, first)), std::regex(trim(line.substr(first + 3, last - first - 3))),
                       words(line.substr(last + 3))});
    } catch (const std::regex_error& e) {
      found.push_back({table.string(), number, std::string("bad pattern: ") + e.what()});
    }
  }
  if (!found.empty()) return found;
  for (const fs::path& file : sources(root, {"wormpit", "game"})) {
    const std::string relative = fs::relative(file, root).generic_string();
    std::ifstream in(file);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      // Cuts off a line comment, so that mentioning a call there is no violation; without one,
      // npos keeps the whole line.
      const std::string code = line.substr(0, line.find("//"));
      for (const Rule& rule : rules) {
        if (!std::regex_search(code, rule.pattern)) continue;
        // Plain prefixes, not folders: "game/host" allows both "game/host.cpp" and
        // "game/host/a.cpp". An empty list of paths allows the call nowhere.
        const bool allowed = std::any_of(rule.allowed.begin(), rule.allowed.end(),
                                         [&](const std::string& prefix) { return relative.rfind(prefix, 0) == 0; });
        if (!allowed) found.push_back({relative, number, rule.what + " outside the files allowed: " + trim(line)});
      }
    }
  }
  return found;
}

// One line per violation in the file:line: form that compilers use; no violations give an empty
// string.
std::string describe(const std::vector<Violation>& violations) {
  std::string text;
  for (const Violation& v : violations) text += v.file + ":" + std::to_string(v.line) + ": " + v.what + "\n";
  return text;
}

}  // namespace layers
