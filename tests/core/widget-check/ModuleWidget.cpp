// SPDX-License-Identifier: MIT
// A core source that asks for a widget by its module path.
#include <QtWidgets/QWidget>
