/*
 * Turns the target of an HTTP request into a file under one folder, or into nothing. open() fixes
 * the folder's resolved path, and resolve() decodes the target, rejects dot segments, lets the
 * system resolve links and then compares the result with that path. Until open() has succeeded,
 * resolve() finds nothing.
 */
#include "app/server/web_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace server {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of a target with its %XX escapes decoded; nothing for a broken escape or one that
// gives a byte a path may not hold here (NUL, a slash or a backslash).
std::optional<std::string> decoded_path(std::string_view target) {
  target = target.substr(0, target.find_first_of("?#"));
  std::string out;
  for (size_t i = 0; i < target.size(); ++i) {
    char c = target[i];
    if (c == '%') {
      // Two digits must follow: "/%41" becomes "/A", while "/%4" is refused. Decoding happens
      // once, so "%252e" gives the text "%2e" and not a dot.
      if (i + 2 >= target.size()) return std::nullopt;
      const int high = hex_value(target[i + 1]), low = hex_value(target[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      if (c == '\0' || c == '/' || c == '\\') return std::nullopt;
      i += 2;
    } else if (c == '\\') {
      return std::nullopt;
    }
    out += c;
  }
  return out;
}

// Looks at whole segments of the decoded path, so "%2e%2e" counts as ".." but "a..b" is allowed.
// The loop runs up to the size itself, for the empty segment after a last slash.
bool has_dot_segment(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const std::string segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (segment == "." || segment == "..") return true;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return false;
}

// realpath fails for a path that does not exist and leaves the cause in errno, which open()
// reports.
std::optional<std::string> real_path(const std::string& path) {
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) return std::nullopt;
  return std::string(resolved);
}

}  // namespace

bool WebFiles::open(const std::string& dir, std::string& error) {
  const std::optional<std::string> root = real_path(dir);
  struct stat st {};
  if (!root || ::stat(root->c_str(), &st) != 0) {
    error = "--web " + dir + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = "--web " + dir + ": not a folder";
    return false;
  }
  // Kept in resolved form because resolve() compares it with resolved file paths; a link in it
  // would make them differ.
  root_ = *root;
  return true;
}

std::optional<std::string> WebFiles::resolve(std::string_view target) const {
  if (root_.empty() || target.empty() || target[0] != '/') return std::nullopt;
  std::optional<std::string> path = decoded_path(target);
  if (!path || has_dot_segment(*path)) return std::nullopt;
  // The path is not empty here, as the target begins with a slash and decoding keeps it.
  if (path->back() == '/') *path += "index.html";
  const std::optional<std::string> file = real_path(root_ + *path);
  // The added slash matters: with the root "/srv/web", the file "/srv/web2/a" shares the root's
  // letters but not "/srv/web/".
  if (!file || file->compare(0, root_.size() + 1, root_ + "/") != 0) return std::nullopt;
  struct stat st {};
  if (::stat(file->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return file;
}

const char* WebFiles::content_type(const std::string& path) {
  const struct {
    const char* ending;
    const char* type;
  } kTypes[] = {{".html", "text/html; charset=utf-8"}, {".js", "text/javascript"}, {".mjs", "text/javascript"},
                {".wasm", "application/wasm"}, {".css", "text/css"}, {".json", "application/json"},
                {".png", "image/png"}, {".svg", "image/svg+xml"}, {".ico", "image/x-icon"},
                {".txt", "text/plain; charset=utf-8"}, {".webmanifest", "application/manifest+json"}};
  // Endings are compared with their case, so "A.PNG" gets the general type below.
  for (const auto& t : kTypes) {
    const size_t n = std::strlen(t.ending);
    if (path.size() >= n && path.compare(path.size() - n, n, t.ending) == 0) return t.type;
  }
  return "application/octet-stream";
}

}  // namespace server
