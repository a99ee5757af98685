// SPDX-License-Identifier: MIT
// What the README, the man pages, the test notes and the window's tips say
// of the poll: each spelled-out poll, each list of its registers and each
// count of them must be the poll table's.

#include "protocol/PollTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace {

namespace protocol = pexa::protocol;

std::string contentsOf(const std::string& relative)
{
    std::ifstream file(std::string(PEXA_SOURCE_DIR) + "/" + relative, std::ios::binary);
    EXPECT_TRUE(file) << relative;
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    // Lines wrap anywhere in a sentence.
    return std::regex_replace(text, std::regex(R"(\s+)"), " ");
}

// "41 02 ... 0F", in lower case.
std::string pollInHex()
{
    std::string hex;
    for (const unsigned request : protocol::kPollRequests) {
        std::array<char, 4> byte{};
        std::snprintf(byte.data(), byte.size(), "%s%02x", hex.empty() ? "" : " ", request);
        hex += byte.data();
    }
    return hex;
}

// "2, 3, ... 14 and 15".
std::string registerList()
{
    std::string list;
    for (std::size_t i = 0; i < protocol::kPollRegisters.size(); ++i) {
        if (i > 0)
            list += i + 1 == protocol::kPollRegisters.size() ? " and " : ", ";
        list += std::to_string(protocol::kPollRegisters[i]);
    }
    return list;
}

std::string lowered(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

constexpr std::array kCountWords{"no",    "one",   "two",  "three", "four",   "five",  "six",
                                 "seven", "eight", "nine", "ten",   "eleven", "twelve"};

class PollDocsTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P(PollDocsTest, SaysThePollOfThePollTable)
{
    const std::string text = contentsOf(GetParam());
    int mentions = 0;
    const std::regex poll(R"(\b41(?: [0-9A-Fa-f]{2})+\b)");
    for (std::sregex_iterator m(text.begin(), text.end(), poll), end; m != end; ++m, ++mentions)
        EXPECT_EQ(lowered(m->str()), pollInHex()) << "a poll spelled out";
    const std::regex list(R"(registers ((?:\d+, )+\d+,? and \d+))");
    for (std::sregex_iterator m(text.begin(), text.end(), list), end; m != end; ++m, ++mentions)
        EXPECT_EQ((*m)[1].str(), registerList()) << "the registers listed";
    const std::regex count(R"(\b([a-z]+) registers\b)");
    for (std::sregex_iterator m(text.begin(), text.end(), count), end; m != end; ++m) {
        const std::string word = (*m)[1].str();
        const auto* counted = std::ranges::find(kCountWords, word);
        if (counted == kCountWords.end())
            continue;
        ++mentions;
        EXPECT_EQ(counted - kCountWords.begin(), std::ssize(protocol::kPollRegisters))
            << "\"" << m->str() << "\"";
    }
    EXPECT_GT(mentions, 0) << "nothing of the poll found";
}

INSTANTIATE_TEST_SUITE_P(Documents, PollDocsTest,
                         ::testing::Values("README.md", "docs/end-to-end-tests.md",
                                           "packaging/man/pexa.1", "packaging/man/pexa-capture.1",
                                           "src/app/MainWindow.ui"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

} // namespace
