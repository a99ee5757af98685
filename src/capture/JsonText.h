// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

// The pieces of JSON text the capture's lines are made of, written by hand so
// that every line keeps one key order and needs no document in memory.
namespace pexa::capture {

// A JSON string literal, quotes included; each byte of text that is not
// part of a UTF-8 sequence is written as U+FFFD.
std::string jsonString(std::string_view text);

// A decimal number in the C locale whatever the user's: up to three decimals,
// no trailing zeros ("19.95", "3").
std::string jsonNumber(double value);

} // namespace pexa::capture
