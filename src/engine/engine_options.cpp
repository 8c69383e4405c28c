/*
 * Builds the text that advertises the engine's settings and applies changes to them one at a time.
 * Both sides take the Hash limits from the transposition table's constants, so the advertised
 * range and the accepted one agree. A setter reports failure as a sentence and success as an empty
 * string, and it writes to the options only once the value has passed.
 */
#include "engine/engine_options.h"

#include "engine/transposition_table.h"

#include <cctype>
#include <charconv>

namespace engine {

namespace {

std::string lowered(const std::string& text) {
    std::string result = text;
    // Without the cast to unsigned char, a byte above 127 could reach tolower as a negative
    // number, which is undefined.
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// A whole number in [least, most], or why not.
std::string readWhole(const std::string& name, const std::string& value, unsigned least, unsigned most,
                      unsigned& out) {
    unsigned number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // from_chars stops at the first character that is not a digit, so "16MB" reads as 16 and only
    // the end test refuses it. A sign, a leading space or an overflow comes back as an error.
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || number < least ||
        number > most)
        return name + " takes a whole number from " + std::to_string(least) + " to " + std::to_string(most) +
               ", not `" + value + "'";
    out = number;
    return "";
}

}  // namespace

std::vector<std::string> option_lines(const EngineOptions& options) {
    return {
        "option name EvalFile type string default " + (options.evalFile.empty() ? "<empty>" : options.evalFile),
        std::string("option name Eval type combo default ") +
            (options.eval == EvalKind::Network ? "network" : "material") + " var network var material",
        "option name Hash type spin default " + std::to_string(options.hashMegabytes) + " min " +
            std::to_string(TranspositionTable::kMinMegabytes) + " max " +
            std::to_string(TranspositionTable::kMaxMegabytes),
        // One thread searches: the network's pass, not the search, is the
        // work of a node, and one thread keeps every game repeatable.
        "option name Threads type spin default 1 min 1 max 1",
    };
}

std::string set_option(EngineOptions& options, const std::string& name, const std::string& value) {
    const std::string key = lowered(name);
    if (key == "evalfile") {
        // "<empty>" is what option_lines prints when there is no file, so sending that default
        // back gives an empty path again.
        options.evalFile = value == "<empty>" ? "" : value;
        return "";
    }
    if (key == "eval") {
        const std::string kind = lowered(value);
        if (kind == "network") options.eval = EvalKind::Network;
        else if (kind == "material") options.eval = EvalKind::Material;
        else return "Eval is network or material, not `" + value + "'";
        return "";
    }
    if (key == "hash")
        return readWhole("Hash", value, TranspositionTable::kMinMegabytes, TranspositionTable::kMaxMegabytes,
                         options.hashMegabytes);
    if (key == "threads") {
        const std::string why = readWhole("Threads", value, 1, 1, options.threads);
        return why.empty() ? why : why + ": velmar-engine searches on one thread";
    }
    return "no option is named `" + name + "'";
}

}  // namespace engine
