// A headless machine driven by a script of keys and mouse events, with the text output, the
// keyboard handler and the mouse installed as a program has them, for the dialogs that run
// until the user closes them. The test runs in a fresh directory of its own (`files`); the
// script lives beside it, so it never shows in a listing.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "wormpit/hangul/hangul.h"
#include "wormpit/input/key.h"
#include "wormpit/input/mouse.h"
#include "wormpit/runtime/session.h"
#include "wormpit/video/screen.h"

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/wormpit-dialog-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    files_ = root_ / "files";
    std::filesystem::create_directories(files_);
    start_ = std::filesystem::current_path();
    std::filesystem::current_path(files_);
    // Deleted files go to a Trash of the test's own.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr) oldDataHome_ = data;
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  }
  void TearDown() override {
    Stop();
    if (oldDataHome_) {
      ::setenv("XDG_DATA_HOME", oldDataHome_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
    std::filesystem::current_path(start_);
    std::filesystem::remove_all(root_);
  }

  // Starts the machine with `script` as its scripted input (lines "<ms> down|up <code>" and
  // "<ms> mouse <x> <y> <buttons>", x in driver units 0-639). The run ends at `limitMs`.
  void Start(const std::string& script, int64_t limitMs = 60000) {
    Stop();
    const std::filesystem::path keys = root_ / "script.keys";
    std::ofstream(keys) << script;
    pc::Options o;
    o.headless = true;
    o.keys_file = keys.string();
    o.time_limit_ms = limitMs;
    session_.emplace(o);
    // What an earlier run left in the program-wide mouse state.
    wormpit::msShow = 0;
    wormpit::msLeft = wormpit::msRight = 0;
    mouse_.emplace();
    han_.emplace();
    han_->Screen(wormpit::displayScr);
    wormpit::mouseScr = wormpit::displayScr;
    key_.emplace();
  }

  // Ends the run: the program-wide objects in reverse order, then the machine.
  void Stop() {
    if (mouse_) mouse_->Hide();
    key_.reset();
    han_.reset();
    mouse_.reset();
    session_.reset();
  }

  // A key pressed at `ms` and released 40 ms later.
  static std::string Press(int64_t ms, int code) {
    return std::to_string(ms) + " down " + std::to_string(code) + "\n" + std::to_string(ms + 40) + " up " +
           std::to_string(code) + "\n";
  }
  // The mouse at screen pixel (x, y) with the button bits, at `ms`.
  static std::string MouseAt(int64_t ms, int x, int y, int buttons) {
    return std::to_string(ms) + " mouse " + std::to_string(2 * x) + " " + std::to_string(y) + " " +
           std::to_string(buttons) + "\n";
  }

  static void Touch(const std::string& name) { std::ofstream(name) << name; }
  static uint8_t At(int x, int y) { return wormpit::displayScr[y * 320 + x]; }

  std::filesystem::path root_, files_, start_;
  std::optional<std::string> oldDataHome_;
  std::optional<pc::Session> session_;
  std::optional<wormpit::Mouse> mouse_;
  std::optional<wormpit::Hangul> han_;
  std::optional<wormpit::Key> key_;
};
