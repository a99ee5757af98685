// SPDX-License-Identifier: MIT
// A core source that reaches a widget through a header of the window.
#include "WindowPart.h"
