// The frame every program runs in: command line, session, and one way out however it ends.
#pragma once

#include <functional>
#include <string>

#include "wormpit/runtime/session.h"

namespace pc {

// Parses the command line (help and usage errors handled here: exit status 0 and 2), starts a
// session and runs `body`. A quit request (window closed, time limit) ends the body as a
// clean end does. Returns the exit status: the body's, or 1 if it could not start.
int run_program(int argc, char** argv, const std::string& usage, const OptionSet& set,
                const std::function<int(Session&)>& body);

}  // namespace pc
