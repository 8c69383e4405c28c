#include "cli/velmar-gen/gen_mode.h"

#include "cli/velmar-gen/import_command.h"
#include "cli/velmar-gen/match_command.h"
#include "cli/velmar-gen/mix_command.h"
#include "cli/velmar-gen/play_command.h"
#include "cli/velmar-gen/score_command.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "Usage: velmar-gen COMMAND ARGUMENTS...\n"
    "Makes training data for velmar.\n"
    "\n"
    "Commands:\n"
    "  play OUT_DIR --engine PATH   plays games of a UCI engine against itself and\n"
    "                      writes every position with its score to log files\n"
    "  score IN OUT --engine PATH   scores the positions of IN with the engine\n"
    "  import OUT_DIR IN...   writes the positions and scores of PGN games, EPD,\n"
    "                      scored-FEN text or JSON evaluation dumps as log files\n"
    "  match OUT_DIR --engine1 PATH --engine2 PATH  plays two UCI engines against\n"
    "                      each other and says which plays better, with error bars\n"
    "  mix OUT_DIR IN...   writes every position of the log files IN once, in a\n"
    "                      shuffled order, to log files in OUT_DIR\n"
    "\n"
    "Making a data set: play (or import), then mix, then velmar convert and train.\n"
    "\n"
    "`velmar-gen COMMAND --help' tells more of a command.\n";

}  // namespace

int run_velmar_gen(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty()) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    const std::string& command = words.front();
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "import") return run_import_command({words.begin() + 1, words.end()});
    if (command == "match") return run_match_command({words.begin() + 1, words.end()});
    if (command == "mix") return run_mix_command({words.begin() + 1, words.end()});
    if (command == "play") return run_play_command({words.begin() + 1, words.end()});
    if (command == "score") return run_score_command({words.begin() + 1, words.end()});
    std::fprintf(stderr, "velmar-gen: unknown command `%s'\n\n", command.c_str());
    std::fputs(kUsage, stderr);
    return 1;
}
