#pragma once

// Writes the usage text to standard output, flushing after every line.
void print_arguments();

// velmar --help: the usage text, then the options and what a signal does.
void print_help();
