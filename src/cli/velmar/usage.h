#pragma once

#include <iostream>

// Writes the usage text, flushing after every line: to standard output when
// asked for (--help), to standard error after a command line that is none.
void print_arguments(std::ostream& out);

// velmar --help: the usage text, then the options and what a signal does.
void print_help();
