/*
 * Picks the command named by the first word and hands it the remaining words, returning its exit
 * status unchanged. Help that was asked for goes to standard output with status 0; a missing or
 * unknown command puts the usage on standard error with status 1.
 */
#include "cli/velmar-gen/gen_mode.h"

#include "cli/velmar-gen/import_command.h"
#include "cli/shared/usage_texts.h"
#include "cli/velmar-gen/match_command.h"
#include "cli/velmar-gen/mix_command.h"
#include "cli/velmar-gen/play_command.h"
#include "cli/velmar-gen/score_command.h"

#include <cstdio>
#include <string>
#include <vector>

int run_velmar_gen(int argc, char** argv) {
    // Skips the program's name, so argc must be at least 1.
    const std::vector<std::string> words(argv + 1, argv + argc);
    // Has to come before front(), which is undefined on an empty vector.
    if (words.empty()) {
        std::fputs(kGenUsage, stderr);
        return 1;
    }
    const std::string& command = words.front();
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kGenUsage, stdout);
        return 0;
    }
    if (command == "import") return run_import_command({words.begin() + 1, words.end()});
    if (command == "match") return run_match_command({words.begin() + 1, words.end()});
    if (command == "mix") return run_mix_command({words.begin() + 1, words.end()});
    if (command == "play") return run_play_command({words.begin() + 1, words.end()});
    if (command == "score") return run_score_command({words.begin() + 1, words.end()});
    std::fprintf(stderr, "velmar-gen: unknown command `%s'\n\n", command.c_str());
    std::fputs(kGenUsage, stderr);
    return 1;
}
