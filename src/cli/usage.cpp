/*
 * Prints the command-line help of velmar to standard output. print_arguments writes the short
 * usage from a table of lines; print_help calls it first and then adds the text on options and
 * signals, so the short usage is kept in one place. Neither takes input or reports a failure to
 * its caller.
 */
#include "cli/usage.h"

#include <iostream>
#include <string>

void print_arguments() {
    // One entry is one output line: an empty string gives a blank line, while the null pointer
    // marks the place of the dashed rule and has to be caught before it is streamed.
    static const char* const kLines[] = {
        "Usage: velmar [create|train|test|convert] log_directory/bpn_file [bpn_file] [threads] [epochs]",
        nullptr,  // the rule under the first line
        "velmar create bpn_file",
        "  Create and save a new network to `bpn_file'.",
        "",
        "velmar train log_directory bpn_file [threads=1] [epochs=1]",
        "  Train network `bpn_file' (if doesn't exist create a new one) over `log_directory'",
        "  `epoch' number of times with `threads' threads and save to `bpn_file'.",
        "",
        "velmar test log_directory bpn_file [threads=1]",
        "  Test network `bpn_file' (if doesn't exist create a new one) over `log_directory'",
        "  with `threads' threads.",
        "",
        "velmar convert log_directory",
        "  Convert log files in directory `log_directory' to bpnl format",
        "  keeping log files as well.",
    };
    // The null entry is tested first because neither a std::string nor a stream may be given a
    // null `const char*'. The rule is a fixed 98 dashes, not measured from the usage line, so a
    // change to that line leaves it as it is.
    for (const char* line : kLines) std::cout << (line ? std::string(line) : std::string(98, '-')) << std::endl;
}

// The adjacent literals join into one string at compile time, so every line of the text has to
// carry its own newline; one flush at the end covers them all.
void print_help() {
    print_arguments();
    std::cout << "\n"
                 "Options of train, anywhere after the mode word:\n"
                 "  --validate DIR  after every pass, score the network on the files of DIR (its\n"
                 "                  .bpnl files, else its .log files) and report the mean error,\n"
                 "                  as `velmar test DIR' would; the network of the lowest so far\n"
                 "                  is kept beside bpn_file as NAME.best.bpn (NAME.best when\n"
                 "                  bpn_file does not end in .bpn).\n"
                 "  --curve FILE    write one CSV row per pass to FILE as the run goes: pass,\n"
                 "                  file, file_pass, samples, samples_seen, train_error,\n"
                 "                  validation_error, seconds, status. An existing curve is\n"
                 "                  replaced; any other file is refused. `velmar-plot FILE'\n"
                 "                  draws it.\n"
                 "With either option the line of every pass goes to standard error.\n"
                 "Option of train and convert:\n"
                 "  --max-score CP  leave out (and count) every sample whose score is above CP\n"
                 "                  or below -CP, in centipawns: a few extreme scores (mates,\n"
                 "                  lost positions) can pull the whole network after them.\n"
                 "  --help          this text.\n"
                 "  --              ends the options: every later word is an argument.\n"
                 "\n"
                 "Ctrl-C (SIGINT) or SIGTERM: train finishes the step under way, writes the\n"
                 "network as it then stands to bpn_file and ends with status 130 (143 for\n"
                 "SIGTERM); test and convert stop at once with the same statuses. A second\n"
                 "signal ends velmar at once; every file stays whole.\n"
              << std::flush;
}
