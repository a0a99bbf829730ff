#pragma once

#include "screen/text.h"

// Start-up: every value empty, the control directory loaded, the
// message-area form's start-up values set.
void StartUp();

// The main menu loop; returns after Exit and the farewell.
void MainMenu();

// The farewell lines as they stand on rows 0-2 at the end, for the terminal
// the program gives back.
extern const TextView FarewellLines[3];
