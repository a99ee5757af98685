// SPDX-License-Identifier: MIT
#pragma once

#include "core/PollFileReader.h"
#include "wirelog/WireLogStream.h"

#include <string_view>

namespace pexa {

// pexa-capture's JSON Lines read back as polls: each poll object is a poll
// as pexa-capture saw it, on its run's clock (time_us from the run's start)
// and at its wall time; each of Get's reads is other traffic; the summary
// is passed over. The lines say nothing of the link's events.
class JsonLinesReader final : public PollFileReader
{
public:
    JsonLinesReader(wirelog::LineReader lines, std::size_t indexEvery);

    std::optional<RecordedPiece> next() override;
    std::uint64_t pollsRead() const override { return m_polls; }
    const std::vector<IndexEntry>& index() const override { return m_index; }
    void seek(const IndexEntry& entry) override;
    std::uint64_t bytesRead() const override { return m_lastOffset; }
    std::optional<std::size_t> cutOffLine() const override { return m_lines.cutOffLine(); }
    std::chrono::steady_clock::time_point start() const override { return {}; }

private:
    std::optional<RecordedPiece> pieceOf(std::string_view text, std::size_t line);

    wirelog::LineReader m_lines;
    std::size_t m_indexEvery;
    std::uint64_t m_polls = 0;
    std::uint64_t m_lastOffset = 0;
    std::vector<IndexEntry> m_index;
    std::vector<RecordedPiece> m_ready; // Get's second read
};

} // namespace pexa
