// The rule that names a wrong setting of a scoring run, the same for every
// door (setting_problem.h says how a problem names its settings).
#pragma once

#include "gen/score/score_positions.h"

#include <string>

// What is wrong with the settings, the first wrong one, or "": the
// engine's (engine_settings.h; its depth or node count may still be 0)
// and the mate score. The processes are the door's: one a core when not
// given.
std::string score_settings_problem(const ScoreRunSettings& settings);
