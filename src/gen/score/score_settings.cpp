/*
 * Reports one problem at a time: the mate score is checked only once the engine settings pass.
 */
#include "gen/score/score_settings.h"

#include "gen/engine/engine_settings.h"
#include "gen/position_score.h"

std::string score_settings_problem(const ScoreRunSettings& settings) {
    std::string problem = engine_settings_problem(settings.engine);
    if (problem.empty()) problem = mate_score_problem(settings.mateScore);
    return problem;
}
