/*
 * Turns the option texts kept by parse_words into the numbers, lists and seed of a create or a
 * training run. Small converters give an empty optional for a bad text, and the helpers above them
 * word the reason into whyNot. The two readers stop at the first fault and return nothing;
 * otherwise the finished values are judged by the shape and rate checks before they are handed
 * back.
 */
#include "cli/velmar/shape_options.h"

#include "cli/shared/counts.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

// A finite number written whole: "0.3x5" and "" are none.
std::optional<double> convert_real(const std::string& text) {
    // strtod would skip leading white space, so it is refused here.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
    char* end = nullptr;
    // strtod sets errno only on an error, so an ERANGE left from an earlier call would refuse a
    // good number.
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // "0.3x5" fails the end test as reading stops at the x, "1e999" fails by ERANGE, and "inf",
    // which strtod reads without an error, fails isfinite.
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A whole number in digits only, from 0 to 4294967295.
std::optional<std::uint32_t> convert_whole(const std::string& text) {
    // 4294967295 has ten digits. A longer text is refused even when its value is small, as in
    // "00000000001"; ten digits can still reach 9999999999, hence the second test.
    if (text.size() > 10) return std::nullopt;
    const std::optional<std::uint64_t> value = digits_value(text);
    if (!value || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

// Gives one item more than there are commas: "262,,1" becomes "262", "" and "1", so a missing item
// reaches the converter instead of being dropped.
std::vector<std::string> split_commas(const std::string& text) {
    std::vector<std::string> items;
    std::size_t begin = 0;
    for (std::size_t comma; (comma = text.find(',', begin)) != std::string::npos; begin = comma + 1)
        items.push_back(text.substr(begin, comma - begin));
    items.push_back(text.substr(begin));
    return items;
}

// Converts every item of a comma-separated list, or tells which item is wrong.
template <class Value, class Convert>
bool convert_list(const char* option, const std::string& text, const char* expected, Convert convert,
                  std::vector<Value>& values, std::string& whyNot) {
    const std::vector<std::string> items = split_commas(text);
    values.clear();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::optional<Value> value = convert(items[i]);
        if (!value) {
            // Items are counted from 1 for the user: in "262,x,1" the wrong one is item 2. values
            // then holds only the items before it.
            whyNot = std::string(option) + ": item " + std::to_string(i + 1) + " is " + expected + ", not `" +
                     items[i] + "'";
            return false;
        }
        values.push_back(*value);
    }
    return true;
}

// An empty text means the option was not given: value keeps what it held, and that is a success.
bool convert_rate(const char* option, const std::string& text, double& value, std::string& whyNot) {
    if (text.empty()) return true;
    const auto converted = convert_real(text);
    if (!converted) {
        whyNot = std::string(option) + " must be a finite number, not `" + text + "'";
        return false;
    }
    value = *converted;
    return true;
}

// A bad text leaves seed empty and returns false; an option not given leaves seed as it was and
// returns true.
bool convert_seed(const std::string& text, std::optional<std::uint32_t>& seed, std::string& whyNot) {
    if (text.empty()) return true;
    seed = convert_whole(text);
    if (!seed) whyNot = "--seed must be a whole number from 0 to 4294967295, not `" + text + "'";
    return seed.has_value();
}

}  // namespace

// The order of the steps matters: --inputs replaces the whole shape and --layers resets biases and
// functions, so either one done later would wipe out what finer options had set.
std::optional<CreateChoice> read_create_options(const Options& options, std::string& whyNot) {
    CreateChoice choice;
    NetworkShape& shape = choice.shape;
    if (!options.inputs.empty()) {
        const std::optional<InputEncoding> encoding = encoding_by_name(options.inputs);
        if (!encoding) {
            whyNot = std::string("--inputs must be ") + encoding_names() + ", not `" + options.inputs + "'";
            return std::nullopt;
        }
        shape = NetworkShape::forEncoding(*encoding);
    }
    if (!options.layers.empty()) {
        const auto size = [](const std::string& item) -> std::optional<unsigned> {
            const auto value = convert_whole(item);
            if (!value || *value == 0) return std::nullopt;
            return *value;
        };
        if (!convert_list("--layers", options.layers, "a number of units from 1 to 4294967295", size, shape.sizes,
                          whyNot))
            return std::nullopt;
        // Both lists are made anew for the new number of layers, three for "262,128,1"; --biases
        // and --functions may replace them below.
        shape.biases = NetworkShape::defaultBiases(shape.sizes.size());
        shape.functions = NetworkShape::defaultFunctions(shape.sizes.size());
    }
    if (!options.biases.empty()) {
        const auto flag = [](const std::string& item) -> std::optional<bool> {
            if (item == "0" || item == "1") return item == "1";
            return std::nullopt;
        };
        if (!convert_list("--biases", options.biases, "0 or 1", flag, shape.biases, whyNot)) return std::nullopt;
    }
    if (!options.functions.empty() &&
        !convert_list("--functions", options.functions, "logistic, bipolar or linear", function_by_name,
                      shape.functions, whyNot))
        return std::nullopt;
    if (!convert_rate("--eta", options.eta, shape.eta, whyNot) ||
        !convert_rate("--alpha", options.alpha, shape.alpha, whyNot) ||
        !convert_rate("--scale-factor", options.scaleFactor, shape.scaleFactor, whyNot) ||
        !convert_rate("--init-scale", options.initScale, shape.initScale, whyNot) ||
        !convert_seed(options.seed, choice.seed, whyNot))
        return std::nullopt;
    // The shape is judged only when every option is in, since a later option can change what an
    // earlier one set.
    if (const auto problem = shape_problem(shape)) {
        std::string option = "--" + problem->field;
        // Field names are turned into option spelling: scale_factor would be told as
        // --scale-factor.
        for (char& c : option)
            if (c == '_') c = '-';
        whyNot = option + ": " + problem->message;
        return std::nullopt;
    }
    return choice;
}

std::optional<RunChoice> read_run_options(const Options& options, std::string& whyNot) {
    RunChoice choice;
    double eta = 0;
    double alpha = 0;
    if (!convert_rate("--eta", options.eta, eta, whyNot) || !convert_rate("--alpha", options.alpha, alpha, whyNot) ||
        !convert_seed(options.seed, choice.seed, whyNot))
        return std::nullopt;
    // The text, not the number, tells whether a rate was given: "--eta 0" sets choice.eta to 0,
    // while without the option it stays empty.
    if (!options.eta.empty()) choice.eta = eta;
    if (!options.alpha.empty()) choice.alpha = alpha;
    // A rate not given stays the network file's.
    std::optional<ShapeProblem> problem;
    if (choice.eta) problem = eta_problem(*choice.eta);
    // Only one problem is told, that of eta before that of alpha.
    if (!problem && choice.alpha) problem = alpha_problem(*choice.alpha);
    if (problem) {
        whyNot = "--" + problem->field + ": " + problem->message;
        return std::nullopt;
    }
    return choice;
}
