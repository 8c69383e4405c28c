/*
 * Turns the settings into text in a fixed order. check_play_directory compares such records as
 * text, apart from the number of games, so a changed name, order or number format makes
 * directories written before it count as played with other settings.
 */
#include "gen/play/play_record.h"

#include <cstdio>
#include <sstream>

std::string play_record(const PlayRunSettings& settings) {
    const EngineSettings& engine = settings.engine;
    const GameSettings& game = settings.game;
    std::ostringstream text;
    text << "engine " << engine.argv.front() << "\n";
    for (std::size_t i = 1; i < engine.argv.size(); ++i) text << "engine-arg " << engine.argv[i] << "\n";
    for (const auto& [name, value] : engine.options) text << "option " << name << "=" << value << "\n";
    text << "hash " << engine.hashMegabytes << "\n";
    if (engine.depth != 0) text << "depth " << engine.depth << "\n";
    else text << "nodes " << engine.nodes << "\n";
    text << "seed " << settings.seed << "\n";
    text << "games " << settings.games << "\n";
    text << "games-per-file " << settings.gamesPerFile << "\n";
    text << "random-plies " << game.randomPliesLeast << ":" << game.randomPliesMost << "\n";
    char rate[40];
    // 17 significant digits tell any two doubles apart, so rates that differ slightly give
    // different records; 0.1 is written as 0.10000000000000001.
    std::snprintf(rate, sizeof rate, "%.17g", game.randomRate);
    text << "random-rate " << rate << "\n";
    text << "max-plies " << game.maxPlies << "\n";
    if (game.adjudicatePlies != 0) text << "adjudicate " << game.adjudicateScore << ":" << game.adjudicatePlies << "\n";
    text << "mate-score " << game.mateScore << "\n";
    // Written only when set, like "adjudicate" above, so a record without the line means that the
    // setting is off.
    if (game.skipMates) text << "skip-mates\n";
    return text.str();
}
