// SPDX-License-Identifier: MIT
#pragma once

#include "capture/RunClock.h"
#include "core/PollRecord.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Polls built by hand, as the line would have given them, and the shipped
// schema's check of what the writers make of them.
namespace pexa::test {

using namespace std::chrono_literals;

// A run that started at a known moment on both clocks: 2026-12-26T03:14:27Z.
capture::RunClock knownRunClock();

// A poll that got everything: a whole frame whose sample n is
// (firstSample + 7 n) mod 256, and register i of the poll table
// answering 0x10 + i, every read complete; it took 12 ms, of which the
// frame's reply waited 2 ms to start and each register's 1 ms.
PollRecord answeredPoll(std::chrono::steady_clock::time_point started,
                        std::uint8_t firstSample = 0);

// Get's two reads: each the byte given, complete; a register given none
// timed out.
IdentRecord answeredGet(std::optional<std::uint8_t> ident0, std::optional<std::uint8_t> ident1);

// The file's lines, each without its "\n"; a last line without one too.
std::vector<std::string> linesOf(const std::filesystem::path& file);
std::string contentsOf(const std::filesystem::path& file);

// What the shipped schema's validator says of every line of text: empty
// when each line is valid, else the lines it rejects and why.
std::string schemaErrors(const std::string& text);

} // namespace pexa::test
