// SPDX-License-Identifier: MIT
// pexa's command line: the arguments after its name, separated by NUL. Run
// with standard output closed (-close_fd_mask=3): --help and the refusals
// print there and on standard error.
#include "FuzzInput.h"
#include "platform/CommandLine.h"

using namespace pexa;
using fuzz::expect;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::CommandLine line("pexa", fuzz::textOf(data, size));
    const CommandLine read = readCommandLine(line.argc(), line.argv());
    if (read.exitStatus) {
        expect(*read.exitStatus == 0 || *read.exitStatus == 2, "pexa ends with 0 or 2");
        expect(!read.device, "a command line that ends pexa names no device");
        return 0;
    }
    if (read.device)
        expect(!read.device->empty(), "a device named is never empty");
    // A path is bytes: the one given is the one opened, UTF-8 or not.
    const auto& given = line.arguments();
    if (given.size() == 2 && !given[1].empty() && given[1][0] != '-')
        expect(read.device == given[1], "the device named is the argument's bytes");
    return 0;
}
