/*
 * Fills in a text one pair after another, searching on behind each filling so that one containing
 * its own part cannot loop.
 */
#include "cli/shared/usage_texts.h"

std::string fill_usage(std::string text, const std::vector<std::pair<std::string, std::string>>& fillings) {
    for (const auto& [part, filling] : fillings)
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + filling.size()))
            text.replace(at, part.size(), filling);
    return text;
}
