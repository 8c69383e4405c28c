// UCI exchanges scripted end to end through the session's streams: the
// handshake, a short game, a mate found, `stop` ending `go infinite`, and
// malformed commands answered with an `info string` while the engine goes
// on; and velmar-engine itself, the door, with a network and without one.
#include "chess/position.h"
#include "engine/uci_session.h"
#include "files/network_file.h"
#include "net/network.h"
#include "net/network_shape.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::splitLines;

// The inner block destroys the session before out is read, so what it writes while it shuts down
// is in the returned lines too. out is declared first because the session writes to it and must
// not outlive it.
std::vector<std::string> exchange(const std::string& script, engine::EngineOptions options = {}) {
    std::ostringstream out;
    {
        engine::UciSession session(out, options);
        std::istringstream in(script);
        session.run(in);
    }
    return splitLines(out.str());
}

// Counting material needs no file. With the default options a go without a network adds an info
// string line of its own, and the tests that count such lines or match info lines against a
// pattern would then fail.
engine::EngineOptions material() {
    engine::EngineOptions options;
    options.eval = engine::EvalKind::Material;
    return options;
}

// rfind with position 0 can match at the very start of a line and nowhere else. The start "info "
// also takes in the info string lines; callers that want just those pass the longer text.
std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines, const std::string& start) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind(start, 0) == 0) found.push_back(line);
    return found;
}

TEST(UciSession, AnswersTheHandshakeAndPlaysLegalMovesThroughAShortGame) {
    // The whole output is compared, in order. No network file is set here, so this also holds that
    // uci and isready say nothing about its absence: that complaint comes with go.
    const std::vector<std::string> handshake = exchange("uci\nisready\n");
    const std::vector<std::string> expected = {
        "id name velmar-engine",
        "id author the velmar developers",
        "option name EvalFile type string default <empty>",
        "option name Eval type combo default network var network var material",
        "option name Hash type spin default 16 min 1 max 65536",
        "option name Threads type spin default 1 min 1 max 1",
        "uciok",
        "readyok",
    };
    EXPECT_EQ(handshake, expected);

    // Moves played one after another, each searched in the position the
    // moves so far reach, as a GUI sends them.
    std::ostringstream out;
    engine::UciSession session(out, material());
    std::vector<std::string> moves;
    // A second game kept by the test and moved on by the same moves. Answers are judged by the
    // rules in this position, not by what the session believes its position to be.
    chess::Position position = chess::Position::start();
    // regex_match has to cover the whole line, so a field out of order, an empty pv or an info
    // string line fails. A pv move carries a fifth letter when a pawn promotes.
    const std::regex info(R"(info depth \d+ seldepth \d+ score (cp -?\d+|mate -?\d+) nodes \d+ nps \d+ time \d+ pv( [a-h][1-8][a-h][1-8][qrbn]?)+)");
    for (int ply = 0; ply < 12; ++ply) {
        std::string command = "position startpos";
        if (!moves.empty()) command += " moves";
        for (const std::string& move : moves) command += " " + move;
        // Emptied at each ply, so that exactly one bestmove is expected below. The search before
        // has finished by then, since the last command of the round waited for it.
        out.str("");
        ASSERT_TRUE(session.command(ply == 0 ? "ucinewgame" : "isready"));
        ASSERT_TRUE(session.command(command));
        ASSERT_TRUE(session.command(ply % 2 == 0 ? "go depth 3" : "go nodes 500"));
        ASSERT_TRUE(session.command("isready"));  // waits for nothing: readyok at once
        // Apart from waiting, this takes the session back to the start, which does no harm: the
        // next round sends the game from the beginning.
        session.command("position startpos");     // waits for the search to end
        const std::vector<std::string> lines = splitLines(out.str());
        const auto best = linesStartingWith(lines, "bestmove ");
        ASSERT_EQ(best.size(), 1u) << out.str();
        const std::string move = best[0].substr(9);
        ASSERT_TRUE(position.legal_move(move)) << move << " in " << position.fen();
        for (const std::string& line : linesStartingWith(lines, "info ")) EXPECT_TRUE(std::regex_match(line, info)) << line;
        position = position.after(*position.legal_move(move));
        moves.push_back(move);
    }
    EXPECT_FALSE(session.command("quit"));
}

TEST(UciSession, FindsAMateInTwoAndSaysSo) {
    const auto lines = exchange(
        "position fen r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10\ngo depth 4\n", material());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "bestmove d5f6");
    // The report just before bestmove has to carry the final result. Mate in 2 counts White's
    // moves: d5f6 g7f6 c4f7 is three plies, two of them White's. The space after the 2 keeps it
    // from matching 20.
    EXPECT_NE(lines[lines.size() - 2].find(" score mate 2 "), std::string::npos) << lines[lines.size() - 2];
    EXPECT_NE(lines[lines.size() - 2].find(" pv d5f6 g7f6 c4f7"), std::string::npos) << lines[lines.size() - 2];
}

TEST(UciSession, StopEndsAnInfiniteSearchWithALegalMove) {
    // Three ways for a search with no limit of its own to end: stop, the end of the script, and
    // quit. In each a bestmove is still owed, exactly once.
    for (const char* script : {"position startpos moves e2e4\ngo infinite\nstop\nisready\n",
                               "position startpos moves e2e4\ngo infinite\n",  // the end of the input stops it too
                               "position startpos moves e2e4\ngo infinite\nquit\nisready\n"}) {
        const auto lines = exchange(script, material());
        const auto best = linesStartingWith(lines, "bestmove ");
        ASSERT_EQ(best.size(), 1u) << script;
        EXPECT_TRUE(chess::Position::start().after(*chess::Position::start().legal_move("e2e4")).legal_move(best[0].substr(9)))
            << best[0];
        // Nothing is read after quit.
        EXPECT_EQ(linesStartingWith(lines, "readyok").size(), std::string(script).find("stop") != std::string::npos ? 1u : 0u)
            << script;
    }
}

TEST(UciSession, AnswersMalformedCommandsWithAnInfoStringAndGoesOn) {
    const struct {
        const char* command;
        const char* says;  // the start of the info string
    } cases[] = {
        {"xyzzy", "info string unknown command `xyzzy'"},
        {"position startpos moves e2e4 e2e4", "info string position: `e2e4' is no legal move in"},
        {"position fen 8/8/8/8/8/8/8/8 w - - 0 1", "info string position: `8/8/8/8/8/8/8/8 w - - 0 1' is no position"},
        {"position fen 4k3/8/8/8/8/8/8/R3K3 w - - 0 1 moves", ""},
        {"position fen 4k3/4R3/8/8/8/8/8/4K3 w - - 0 1", "info string position: `4k3/4R3/8/8/8/8/8/4K3 w - - 0 1' is no position"},
        {"position", "info string position takes `startpos' or `fen FEN'"},
        {"position somewhere", "info string position takes `startpos' or `fen FEN'"},
        {"setoption name Hash value 0", "info string Hash takes a whole number from 1 to 65536, not `0'"},
        {"setoption name Hash value lots", "info string Hash takes a whole number from 1 to 65536, not `lots'"},
        {"setoption name Threads value 2", "info string Threads takes a whole number from 1 to 1, not `2': velmar-engine searches on one thread"},
        {"setoption name Eval value guess", "info string Eval is network or material, not `guess'"},
        {"setoption name Colour value blue", "info string no option is named `Colour'"},
        {"setoption value 3", "info string setoption takes `name NAME value VALUE'"},
        {"go depth deep", "info string go: depth takes a whole number, not `deep'; it is not followed"},
        {"go nodes", "info string go: nodes takes a whole number; it is not followed"},
        {"go sideways", "info string go: `sideways' is not followed"},
    };
    for (const auto& c : cases) {
        // A malformed command changes nothing: the game goes on from 1. e4.
        const std::string script = std::string("position startpos moves e2e4\n") + c.command + "\ngo depth 1\n";
        const auto lines = exchange(script, material());
        ASSERT_FALSE(lines.empty()) << c.command;
        const auto said = linesStartingWith(lines, "info string");
        // An empty says marks a command that is accepted: here the word moves with no move after
        // it.
        if (c.says[0] == '\0') {
            EXPECT_TRUE(said.empty()) << c.command;
        } else {
            // One complaint for one command. Its start alone is compared, since the line may go
            // on, as with the position named after "is no legal move in".
            ASSERT_EQ(said.size(), 1u) << c.command;
            EXPECT_EQ(said[0].rfind(c.says, 0), 0u) << said[0];
        }
        const std::string move = lines.back().substr(9);
        // The case with R3K3 in it is the accepted one, so its position replaces the one after
        // e2e4 and the move is judged there. The search minds case and does not match the other
        // rook position, 4k3/4R3.
        const bool fromE4 = std::string(c.command).find("R3K3") == std::string::npos;
        const chess::Position position = fromE4 ? chess::Position::start().after(*chess::Position::start().legal_move("e2e4"))
                                                : *chess::Position::from_fen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
        EXPECT_TRUE(position.legal_move(move)) << c.command << ": " << lines.back();
    }
    // No legal move: 0000.
    EXPECT_EQ(exchange("position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\ngo depth 3\n", material()).back(), "bestmove 0000");
}

TEST(UciSession, ScoresWithTheNetworkOfEvalFileAndSaysWhenItCannot) {
    testing_support::ScratchDir scratch;
    const std::string file = scratch / "net.bpn";
    ASSERT_TRUE(write_network(BPN(NetworkShape{}, 1, 9), file));
    // The default options score with a network, so the silence checked below means that the file
    // was loaded without complaint.
    const auto withNetwork = exchange("setoption name EvalFile value " + file + "\nisready\ngo depth 2\n");
    EXPECT_TRUE(linesStartingWith(withNetwork, "info string").empty());
    EXPECT_EQ(linesStartingWith(withNetwork, "bestmove ").size(), 1u);

    const auto missing = exchange("setoption name EvalFile value " + (scratch / "none.bpn") + "\ngo depth 1\n");
    const auto said = linesStartingWith(missing, "info string");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("none.bpn"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("; counting material instead"), std::string::npos) << said[0];
    EXPECT_EQ(linesStartingWith(missing, "bestmove ").size(), 1u);
    EXPECT_EQ(exchange("go depth 1\n").front(),
              "info string no network file: give one, or set Eval to material; counting material instead");

    // The door: a network on the command line, read before anything else.
    testing_support::writeFile(scratch / "script", "uci\nposition startpos\ngo depth 2\nquit\n");
    testing_support::RunSetting setting;
    setting.standardInput = scratch / "script";
    const auto door = testing_support::runProgram(VELMAR_ENGINE_BINARY, {file}, setting);
    EXPECT_EQ(door.status, 0) << door.err;
    EXPECT_NE(door.out.find("uciok\n"), std::string::npos);
    EXPECT_NE(door.out.find("bestmove "), std::string::npos);
    testing_support::writeFile(scratch / "bad.bpn", "not a network\n");
    const auto bad = testing_support::runProgram(VELMAR_ENGINE_BINARY, {scratch / "bad.bpn"}, setting);
    EXPECT_EQ(bad.status, 1);
    // Nothing on standard output, though the script begins with uci: the network is read before
    // the first command, so a bad file ends the program before it answers.
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err.rfind("velmar-engine: ", 0), 0u) << bad.err;
    EXPECT_NE(bad.err.find("bad.bpn"), std::string::npos) << bad.err;
}

}  // namespace
