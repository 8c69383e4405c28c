// The settings of a match as every door gives them: the readers of the
// values a user writes as text (a clock, a pair of numbers, an SPRT's
// words), the rules that name a wrong setting, and the record of the
// settings that decide the games. Each reader sets what it reads and
// answers "" or the problem with its settings named {key}
// (setting_problem.h): "{tc} takes BASE+INC in seconds, as 10+0.1, not
// `10+x'". A reader given nothing (the value missing) says what the
// setting takes.
#pragma once

#include "gen/match/match_run.h"
#include "gen/setting_problem.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// A clock's start and increment, in seconds.
inline constexpr double kMostClockBase = 1e6;
inline constexpr double kMostClockIncrement = 1e4;
// Each number of --random-plies, --adjudicate and --draw-after.
inline constexpr std::uint64_t kMostMatchPart = 1000000;

// "{tc} takes BASE+INC in seconds, as 10+0.1" and the text given, if any.
std::string time_control_text_problem(const std::optional<std::string>& text);
// BASE+INC, or BASE alone with no increment: BASE above 0 and at most
// kMostClockBase, INC from 0 to kMostClockIncrement; each rounded to the
// millisecond.
std::string read_time_control(const std::string& text, MatchGameSettings& game);

// A:B, each at most kMostMatchPart; "{random_plies} takes two whole
// numbers, A:B" (pair_text_problem in play_settings.h) otherwise. A above B
// is left to match_settings_problem.
std::string read_match_random_plies(const std::string& text, MatchRunSettings& settings);

// "{adjudicate} takes CP:PLIES, both at least 1" and the text given, if any.
std::string match_adjudicate_text_problem(const std::optional<std::string>& text);
// CP:PLIES, both from 1 to kMostMatchPart.
std::string read_match_adjudication(const std::string& text, MatchGameSettings& game);

// "{draw_after} takes PLY:CP:PLIES, PLIES at least 1" and the text given, if any.
std::string draw_after_text_problem(const std::optional<std::string>& text);
// PLY:CP:PLIES, each at most kMostMatchPart, PLIES at least 1.
std::string read_draw_after(const std::string& text, MatchGameSettings& game);

// "{sprt} takes ELO0 ELO1 [ALPHA BETA]": the SPRT's words are not quoted.
std::string sprt_text_problem();
// The SPRT's words: `first' and the word next() gives (nothing at the end)
// are ELO0 and ELO1, finite numbers; when the word peek() shows after them
// is a number, next() gives ALPHA and BETA too. Their limits are
// sprt_problem's (match_verdict.h).
std::string read_sprt(const std::string& first, const std::function<std::optional<std::string>()>& next,
                      const std::function<std::optional<std::string>()>& peek, std::optional<SprtSettings>& sprt);

// "{openings} needs a file": the file is any text but the empty one.
std::string openings_problem();
std::string read_openings(const std::string& text, MatchRunSettings& settings);

// What is wrong with the settings, or "": one limit of every search, an
// even number of games and of games a file, random plies A:B with A at
// most B, the SPRT's numbers.
std::string match_settings_problem(const MatchRunSettings& settings);

// The engine as the PGN and the verdict name it: its program, arguments
// and UCI options.
std::string match_engine_name(const EngineSettings& engine);

// Every setting that decides the games, one "name value" a line, for the
// directory's record (MatchRunSettings::record): a run is resumed only
// with the same record.
std::string match_record(const MatchRunSettings& settings);
