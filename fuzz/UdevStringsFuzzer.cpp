// SPDX-License-Identifier: MIT
// What sysfs and udev's database give about an adapter: the first byte
// picks the reader, the rest is its text (a latency_timer attribute, a
// DEVLINKS property).
#include "FuzzInput.h"
#include "serial/TtyDetails.h"

#include <charconv>

namespace {

using namespace pexa;
using fuzz::expect;

constexpr std::string_view kByIdFolder = "/dev/serial/by-id/";

void latencyTimer(std::string_view attribute)
{
    const auto milliseconds = latencyTimerMillis(attribute);
    if (!milliseconds)
        return;
    expect(*milliseconds >= 0 && *milliseconds <= 255, "a latency timer fits its byte");
    int written = -1;
    const auto [end, error] =
        std::from_chars(attribute.data(), attribute.data() + attribute.size(), written);
    expect(error == std::errc() && end == attribute.data() + attribute.size() &&
               written == *milliseconds && attribute.front() != '-',
           "a latency timer is taken only from the digits of its value");
}

void devlinks(std::string_view property)
{
    std::size_t from = 0;
    for (const std::string& link : serialByIdLinksIn(property)) {
        expect(link.starts_with(kByIdFolder) && link.size() > kByIdFolder.size(),
               "a by-id link names a node in the folder");
        const std::string_view name = std::string_view(link).substr(kByIdFolder.size());
        expect(name.find_first_of("/ \t\n\v\f\r") == std::string_view::npos,
               "a by-id link is one name, without a folder or a space");
        const std::size_t at = property.find(link, from);
        expect(at != std::string_view::npos, "by-id links come in the property's order");
        from = at + link.size();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view text = fuzz::textOf(data + 1, size - 1);
    if (data[0] % 2 == 0)
        latencyTimer(text);
    else
        devlinks(text);
    return 0;
}
