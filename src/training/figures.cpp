#include "training/figures.h"

#include <cstdio>

std::string format_real(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string skipped_lines_warning(const std::string& path, std::uint64_t skipped) {
    if (skipped == 0) return "";
    return path + ": " + std::to_string(skipped) + (skipped == 1 ? " malformed line" : " malformed lines") + " skipped";
}

std::string game_order_warning(const std::string& path) {
    return path + ": its lines look like consecutive positions of games; learned in this order they train a network "
                  "worse than one that answers 0 everywhere. Mix them first: velmar-gen mix OUT_DIR " + path;
}
