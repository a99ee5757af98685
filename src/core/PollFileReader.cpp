// SPDX-License-Identifier: MIT
#include "core/PollFileReader.h"

#include "core/JsonLinesReader.h"
#include "core/RecordingReader.h"

namespace pexa {

std::unique_ptr<PollFileReader> openPollFile(const std::filesystem::path& file,
                                             std::chrono::system_clock::time_point wallAtStart,
                                             std::size_t indexEvery)
{
    using wirelog::LineReader;
    auto lines = LineReader::open(file, LineReader::Extent::AsItStands);
    const auto first = lines.next();
    if (first && first->starts_with('{')) {
        lines.seek({});
        auto reader = std::make_unique<JsonLinesReader>(std::move(lines), indexEvery);
        // A file that is no recording is refused at once, as a wire log's
        // bad first line is.
        (void)reader->next();
        reader->seek({});
        return reader;
    }
    return std::make_unique<RecordingReader>(
        wirelog::WireLogStream::open(file, wirelog::WireLogStream::Extent::AsItStands), wallAtStart,
        indexEvery);
}

} // namespace pexa
