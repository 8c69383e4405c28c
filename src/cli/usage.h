#pragma once

// Writes the usage text to standard output, flushing after every line.
void print_arguments();
