#include "cli/velmar/usage.h"

#include <iostream>
#include <string>

void print_arguments(std::ostream& out) {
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
    for (const char* line : kLines) out << (line ? std::string(line) : std::string(98, '-')) << std::endl;
}

void print_help() {
    print_arguments(std::cout);
    std::cout << "\n"
                 "Options of create, anywhere after the mode word (without them, the default\n"
                 "262-66-256-1 network; --eta, --alpha and --seed apply to train too):\n"
                 "  --inputs E           how a position is encoded into the inputs: 262 (the\n"
                 "                       default: 4 per square, then 6 flags) or psq (one per\n"
                 "                       piece kind and square, 774; learns far better). psq\n"
                 "                       gives 774-32-1, --eta 0.02 and --scale-factor 2000\n"
                 "                       unless the options say otherwise.\n"
                 "  --layers N,N,...     units per layer, the input layer first: the inputs\n"
                 "                       of a position, 262 (psq: 774) (e.g. 262,128,32,1).\n"
                 "  --biases F,F,...     one 0 or 1 per layer: whether its units have a bias;\n"
                 "                       the input layer's is 0. Default: 0 then all 1.\n"
                 "  --functions F,F,...  one activation per layer: logistic, bipolar or\n"
                 "                       linear. Default: bipolar throughout.\n"
                 "  --eta X              learning rate (default 0.35).\n"
                 "  --alpha X            momentum factor (default 0.3).\n"
                 "  --scale-factor X     the output is multiplied by it (default 29744).\n"
                 "  --init-scale X       weights are drawn from [-X, X) (default 0.03).\n"
                 "  --seed N             draw the weights from seed N (0 to 4294967295): the\n"
                 "                       same command gives the same bytes. Without it the\n"
                 "                       draw is seeded with the current second.\n"
                 "\n"
                 "Options of train, anywhere after the mode word:\n"
                 "  --validate DIR  after every pass, score the network on the files of DIR (its\n"
                 "                  .bpnl files, else its .log files) and report the mean error,\n"
                 "                  as `velmar test DIR' would, with those of answering 0 and of\n"
                 "                  counting material beside it; the network of the lowest so far\n"
                 "                  is kept beside bpn_file as NAME.best.bpn (NAME.best when\n"
                 "                  bpn_file does not end in .bpn).\n"
                 "  --curve FILE    write one CSV row per pass to FILE as the run goes: pass,\n"
                 "                  file, file_pass, samples, samples_seen, train_error,\n"
                 "                  validation_error, seconds, status, then the baselines\n"
                 "                  train_zero_error, train_material_error,\n"
                 "                  validation_zero_error, validation_material_error. An\n"
                 "                  existing curve is replaced; any other file is refused.\n"
                 "                  `velmar-plot FILE' draws it.\n"
                 "With either option the line of every pass goes to standard error.\n"
                 "  --eta X         the learning rate of this run, written into bpn_file with\n"
                 "                  the trained network (the file holds the rates).\n"
                 "  --alpha X       the momentum factor of this run, likewise.\n"
                 "  --seed N        the seed of a network the run starts fresh (bpn_file does\n"
                 "                  not exist): the same command gives the same bytes, whatever\n"
                 "                  the thread count. A bpn_file with weights ignores it.\n"
                 "Option of train and convert:\n"
                 "  --max-score CP  leave out (and count) every sample whose score is above CP\n"
                 "                  or below -CP, in centipawns: a few extreme scores (mates,\n"
                 "                  lost positions) can pull the whole network after them.\n"
                 "Any mode:\n"
                 "  --help          this text.\n"
                 "  --              ends the options: every later word is an argument.\n"
                 "\n"
                 "Exit status: 0 when the mode did all it was asked; 1 when any part failed\n"
                 "(each named on standard error); 2 when test or convert cannot open its\n"
                 "directory.\n"
                 "Ctrl-C (SIGINT) or SIGTERM: train finishes the step under way, writes the\n"
                 "network as it then stands to bpn_file and ends with status 130 (143 for\n"
                 "SIGTERM); test and convert stop at once with the same statuses. A second\n"
                 "signal ends velmar at once; every file stays whole.\n"
              << std::flush;
}
