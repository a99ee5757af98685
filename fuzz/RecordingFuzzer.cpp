// SPDX-License-Identifier: MIT
// A wire log read as a recording: cut into polls, other traffic and link
// events, and read again from each place its index notes. The first byte
// picks how many polls apart the index's entries are; the rest is the file.
#include "FuzzInput.h"
#include "core/RecordingReader.h"
#include "protocol/PollTable.h"
#include "wirelog/WireLogReader.h"
#include "wirelog/WireLogStream.h"

#include <sstream>
#include <variant>
#include <vector>

namespace {

using namespace pexa;
using fuzz::expect;

constexpr std::size_t kMostIndexGap = 8;

void expectPoll(const HeldPoll& poll)
{
    expect(poll.frame().size() <= protocol::kFrameSize, "a frame holds at most 256 bytes");
    expect(poll.duration().count() >= 0, "a poll lasts no less than nothing");
    const auto known = [](IoEnding ending) { return ending <= IoEnding::Failed; };
    expect(known(poll.frameEnding()), "the frame's read ends in a known way");
    for (std::size_t row = 0; row < protocol::kPollTable.size(); ++row)
        expect(known(poll.registerEnding(row)), "each register's read ends in a known way");
    expect((poll.frameEnding() == IoEnding::Complete) ==
               (poll.frame().size() == protocol::kFrameSize),
           "a frame is whole exactly when its read completed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t indexEvery = 1 + data[0] % kMostIndexGap;
    std::istringstream file{std::string(fuzz::textOf(data + 1, size - 1))};
    std::vector<std::int64_t> starts;
    try {
        RecordingReader reader(wirelog::WireLogStream(file, "fuzz.log"), {}, indexEvery);
        std::size_t lastLine = 0;
        while (auto piece = reader.next()) {
            expect(piece->line > lastLine, "pieces come in the log's order, a line each");
            lastLine = piece->line;
            if (const auto* poll = std::get_if<HeldPoll>(&piece->what)) {
                expectPoll(*poll);
                expect(starts.empty() || poll->startedUs >= starts.back(),
                       "polls never start before the one before");
                starts.push_back(poll->startedUs);
            }
        }
        expect(reader.pollsRead() == starts.size(), "every poll read is counted");
        const auto index = reader.index();
        expect(index.size() == (starts.size() + indexEvery - 1) / indexEvery,
               "the index notes every indexEvery-th poll");
        for (const auto& entry : index) {
            reader.seek(entry);
            auto piece = reader.next();
            expect(piece && std::holds_alternative<HeldPoll>(piece->what) &&
                       std::get<HeldPoll>(piece->what).startedUs == starts.at(entry.poll),
                   "a seek to an entry reads its poll again");
        }
    } catch (const wirelog::WireLogReadError& error) {
        const std::string where = "fuzz.log:" + std::to_string(error.line()) + ": ";
        expect(error.line() > 0 && std::string_view(error.what()).starts_with(where),
               "a refusal names the file and the line");
    }
    return 0;
}
