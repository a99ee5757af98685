// SPDX-License-Identifier: MIT
// A header of the window's side: it shows a widget.
#pragma once

#include <QWidget>
