// SPDX-License-Identifier: MIT
// A core source that asks for a widget by its class header alone.
#include <QWidget>
