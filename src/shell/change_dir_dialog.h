#pragma once

// Asks for a new control-directory prefix and stores it in util.cfg.
void ChangeDirDialog();
