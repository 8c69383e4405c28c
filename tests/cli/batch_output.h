// Matching the console reports of the batches, time stamps by pattern.
#pragma once

#include <regex>
#include <string>

namespace batch_output {

inline const std::string kStamp = "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}";

// True when line is prefix followed by a time stamp.
inline bool endsWithStamp(const std::string& line, const std::string& prefix) {
    return line.compare(0, prefix.size(), prefix) == 0 && std::regex_match(line.substr(prefix.size()), std::regex(kStamp));
}

}  // namespace batch_output
