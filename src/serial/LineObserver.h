// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>

namespace pexa {

// Told of what crosses a SerialPort's line as it happens, on the thread
// that drives the port: a recorder of the wire. Each call must return at
// once; the exchange waits for it.
class LineObserver
{
public:
    virtual ~LineObserver() = default;
    // Bytes the line took from a write: an exchange's request.
    virtual void hostWrote(std::span<const std::uint8_t> bytes) = 0;
    // Bytes the line took of a text line the operator sent.
    virtual void textSent(std::span<const std::uint8_t> bytes) = 0;
    // Bytes one read of the line gave, as they came in together.
    virtual void deviceSent(std::span<const std::uint8_t> bytes) = 0;
    virtual void hungUp() = 0;
    virtual void closed() = 0;
};

} // namespace pexa
