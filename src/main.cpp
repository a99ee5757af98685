// SPDX-License-Identifier: MIT
#include "app/Application.h"

// Hands the arguments to applicationMain and returns its exit status.
int main(int argc, char** argv)
{
    return pexa::applicationMain(argc, argv);
}
