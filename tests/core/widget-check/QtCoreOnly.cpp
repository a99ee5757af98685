// SPDX-License-Identifier: MIT
// A core source with Qt Core alone.
#include "core/DeviceSession.h"

#include <QString>
