// The files --web serves: a request's path is taken only when, with every link resolved, it
// names a regular file inside the folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace server {

class WebFiles {
 public:
  // Fails, naming the folder and the reason, when it is not a readable folder.
  bool open(const std::string& dir, std::string& error);

  // The file a request's target names ("/", "/a/b.js?x=1"), or nothing: outside the folder (by
  // "..", an encoded slash or a link), not a regular file, or not there. "/" is index.html.
  std::optional<std::string> resolve(std::string_view target) const;

  static const char* content_type(const std::string& path);

 private:
  std::string root_;  // absolute, with every link resolved
};

}  // namespace server
