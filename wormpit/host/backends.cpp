/*
 * Keeps one program-wide list of backends in registration order; a repeated name is dropped, so
 * the first backend registered under it stays.
 */
#include <algorithm>

#include "wormpit/host/host.h"

namespace pc {

namespace {
std::vector<Backend>& registry() {
  static std::vector<Backend> backends;
  return backends;
}
}  // namespace

void register_backend(const Backend& backend) {
  if (!find_backend(backend.name)) registry().push_back(backend);
}

// The result points into the vector, so a later registration that grows it leaves the pointer
// dangling.
const Backend* find_backend(const std::string& name) {
  const auto& all = registry();
  const auto it = std::find_if(all.begin(), all.end(), [&](const Backend& b) { return b.name == name; });
  return it == all.end() ? nullptr : &*it;
}

const Backend* default_window_backend() {
  const auto& all = registry();
  const auto it = std::find_if(all.begin(), all.end(), [](const Backend& b) { return b.windowed; });
  return it == all.end() ? nullptr : &*it;
}

}  // namespace pc
