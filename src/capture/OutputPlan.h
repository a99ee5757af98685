// SPDX-License-Identifier: MIT
#pragma once

#include "capture/CaptureOptions.h"
#include "posix/Result.h"

#include <QString>

namespace pexa::capture {

// Where a run's outputs would go, looked at before any of them is opened
// and before the device is: the JSON Lines, --csv, --junit, --record and the
// frames under --frames each on a file of its own, none on DEVICE, which
// would take its lines as requests, and no frames of an earlier run left in
// the --frames folder to be mixed with the new ones. Character devices other
// than DEVICE (/dev/null, a terminal) take as many outputs as are given.
// Fails with what is wrong, in one line naming the options and their files;
// succeeds when the run may open its outputs.
posix::Result<void, QString> outputPlanRefusal(const CaptureOptions& options);

} // namespace pexa::capture
