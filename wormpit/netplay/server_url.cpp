/*
 * Splits a server URL into TLS flag, host, port and path: the scheme sets the flag and the default
 * port, the first slash starts the path, and a colon before it starts the port. After wss,
 * host:8080/play gives port 8080 and path /play. On false, out may already be partly filled.
 */
#include "wormpit/netplay/link.h"

namespace netplay {

bool parse_server_url(const std::string& url, ServerUrl& out, std::string& error) {
  std::string rest;
  if (url.rfind("ws://", 0) == 0) {
    out.tls = false;
    rest = url.substr(5);
  } else if (url.rfind("wss://", 0) == 0) {
    out.tls = true;
    rest = url.substr(6);
  } else {
    error = "the server '" + url + "' is not a ws:// or wss:// address";
    return false;
  }
  const size_t slash = rest.find('/');
  out.path = slash == std::string::npos ? "/" : rest.substr(slash);
  std::string authority = rest.substr(0, slash);
  out.port = out.tls ? "443" : "80";
  // Brackets are tested first because a v6 address has colons of its own, which the rfind below
  // would split at.
  if (!authority.empty() && authority[0] == '[') {  // [v6 address]:port
    const size_t close = authority.find(']');
    if (close == std::string::npos) {
      error = "the server '" + url + "' has an unclosed '['";
      return false;
    }
    out.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size() && authority[close + 1] == ':') out.port = authority.substr(close + 2);
  } else if (const size_t colon = authority.rfind(':'); colon != std::string::npos) {
    out.host = authority.substr(0, colon);
    out.port = authority.substr(colon + 1);
  } else {
    out.host = authority;
  }
  // A trailing colon with no digits ends here too, as it replaces the default port with an empty
  // one.
  if (out.host.empty() || out.port.empty() || out.port.find_first_not_of("0123456789") != std::string::npos) {
    error = "the server '" + url + "' has no host or a port that is not a number";
    return false;
  }
  return true;
}

}  // namespace netplay
