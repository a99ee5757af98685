// SPDX-License-Identifier: MIT
// A core source that asks for painting.
#include <QtGui/QImage>
