/*
 * Prints the velmar usage text line by line, and for the help also the options after a blank line.
 */
#include "cli/velmar/usage.h"

#include "cli/shared/usage_texts.h"

#include <iostream>
#include <sstream>
#include <string>

void print_arguments(std::ostream& out) {
    std::istringstream lines(kVelmarArguments);
    for (std::string line; std::getline(lines, line);) out << line << std::endl;
}

void print_help() {
    print_arguments(std::cout);
    std::cout << "\n" << kVelmarOptions << std::flush;
}
