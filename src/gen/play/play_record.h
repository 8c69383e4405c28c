// The record a play run keeps in its output directory: every setting that
// decides the games, one "name value" a line, named as velmar-gen play's
// options are (so that the record reads back as a command line).
#pragma once

#include "gen/play/play_run.h"

#include <string>

std::string play_record(const PlayRunSettings& settings);
