// SPDX-License-Identifier: MIT
#include "platform/Application.h"

int main(int argc, char** argv)
{
    return pexa::applicationMain(argc, argv);
}
