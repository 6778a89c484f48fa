// The application's debug rows of the tuning panel: the debug console's place
// and line height, the length of the meshes' debug vectors, the timer-speed row
// (kept for the panel; it changes nothing) and the multipass depth bias.
#pragma once

class TuningControl;

void BindDebugParameters(TuningControl& tuning);
