// A headless machine with mode 13h set, run inside a fresh temporary directory, for the
// tests of the drawing, palette and sprite routines.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "wormpit/runtime/session.h"
#include "wormpit/video/screen.h"

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/wormpit-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    start_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    pc::Options options;
    options.headless = true;
    session_ = std::make_unique<pc::Session>(options);
    screen_ = std::make_unique<wormpit::Screen>(0x13);
  }
  void TearDown() override {
    screen_.reset();
    session_.reset();
    std::filesystem::current_path(start_dir_);
    std::filesystem::remove_all(dir_);
  }

  // A page of the application's own, as the game allocates them.
  std::vector<uint8_t> NewPage(uint8_t fill = 0) { return std::vector<uint8_t>(wormpit::kPageSize, fill); }

  static std::vector<uint8_t> ReadFile(const std::string& name) {
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
  }
  static void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }

  // The DAC's 768 bytes as the hardware holds them.
  static std::vector<uint8_t> Dac() {
    std::vector<uint8_t> table(768);
    wormpit::Screen::GetPalette(table.data(), 0, 256);
    return table;
  }

  std::string dir_;
  std::filesystem::path start_dir_;
  std::unique_ptr<pc::Session> session_;
  std::unique_ptr<wormpit::Screen> screen_;
};
