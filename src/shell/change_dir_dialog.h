#pragma once

// Asks for a new control-directory prefix and stores it in util.cfg; Esc
// ends the input like Enter, so what was typed is stored either way.
void ChangeDirDialog();
