// SPDX-License-Identifier: MIT
// Prints one poll's requests in wire order, as hex bytes on one line, so
// that the end-to-end tests take the poll from the poll table the build
// has rather than spelling it out again.

#include "protocol/PollTable.h"

#include <cstdio>

int main()
{
    const char* separator = "";
    for (const unsigned request : pexa::protocol::kPollRequests) {
        std::printf("%s%02x", separator, request);
        separator = " ";
    }
    std::printf("\n");
    return 0;
}
