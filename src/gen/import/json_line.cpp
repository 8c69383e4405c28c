// A JSON line of a position-evaluation dump. Only what such a line needs is
// read: the "fen" string and the "evals" array; every other value is
// passed over whatever it holds, as JSON's grammar has it.
#include "gen/import/position_line.h"

#include <cstdint>

namespace {

// skip() calls itself for each level of nesting; the limit keeps a line of endless "[" from using
// up the stack.
constexpr int kDeepestNesting = 64;

// A cursor that moves forward over one line, which must outlive it. take() tries a character and
// may be refused without harm, while expect() and the value readers record a failure that is never
// taken back. After a failure the position is of no use, so callers return at once.
class JsonCursor {
public:
    explicit JsonCursor(std::string_view text) : text_(text) {}

    bool failed() const { return failed_; }
    bool atEnd() {
        space();
        return at_ == text_.size();
    }

    // White space is passed over even when the character does not match; nothing else is consumed
    // then.
    bool take(char c) {
        space();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool expect(char c) { return take(c) || fail(); }

    // A string's text, escapes turned (\uXXXX kept as it stands: no FEN
    // or key of these dumps holds one).
    bool string(std::string& into) {
        into.clear();
        if (!take('"')) return fail();
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            if (c != '\\') {
                into += c;
                continue;
            }
            // A backslash as the last character has nothing to escape, so the string counts as
            // unfinished.
            if (at_ == text_.size()) break;
            const char escaped = text_[at_++];
            switch (escaped) {
                case 'n': into += '\n'; break;
                case 't': into += '\t'; break;
                case 'r': into += '\r'; break;
                case 'b': into += '\b'; break;
                case 'f': into += '\f'; break;
                // Puts the backslash and the "u" back; the four digits follow as ordinary
                // characters.
                case 'u': into += "\\u"; break;
                // Covers the quote, the backslash and the slash, which stand for themselves:
                // "8\/8" becomes "8/8".
                default: into += escaped;
            }
        }
        return fail();
    }

    // A number's text, as JSON writes one.
    bool number(std::string_view& into) {
        space();
        const std::size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        // Passes over a run of digits and tells whether there was at least one, so "-", "1." and
        // "2e" all fail.
        const auto digits = [&] {
            const std::size_t from = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
            return at_ > from;
        };
        if (!digits()) return fail();
        // The comma operator steps over the point before the digits after it are required.
        if (at_ < text_.size() && text_[at_] == '.' && (++at_, !digits())) return fail();
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            if (!digits()) return fail();
        }
        // The text is kept as a view into the line, and its conversion is left to the caller.
        into = text_.substr(start, at_ - start);
        return true;
    }

    // Passes over one value of any kind.
    bool skip(int depth = 0) {
        if (depth > kDeepestNesting) return fail();
        space();
        if (at_ == text_.size()) return fail();
        const char c = text_[at_];
        if (c == '"') {
            std::string ignored;
            return string(ignored);
        }
        if (c == '{' || c == '[') {
            ++at_;
            const char close = c == '{' ? '}' : ']';
            // An empty object or array is settled here, because the loop below demands a value
            // first. For the same reason "[1,]" fails: after the comma a value must follow.
            if (take(close)) return true;
            do {
                if (c == '{') {
                    std::string key;
                    if (!string(key) || !expect(':')) return false;
                }
                if (!skip(depth + 1)) return false;
            } while (take(','));
            return expect(close);
        }
        for (const char* word : {"true", "false", "null"}) {
            const std::string_view w(word);
            // Only the word's own letters are compared. In "nullx" the word passes, and the "x"
            // then fails where a comma, a closing bracket or the end is due.
            if (text_.substr(at_, w.size()) == w) {
                at_ += w.size();
                return true;
            }
        }
        std::string_view ignored;
        return number(ignored);
    }

    bool fail() {
        failed_ = true;
        return false;
    }

private:
    void space() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

// Iterates an object's members: calls member(key) with the cursor before
// the value, which member reads or passes over.
template <class Member>
bool members(JsonCursor& json, const Member& member) {
    // The callback must consume exactly one value, since a comma or the closing brace is looked
    // for right after it. When it returns false the iteration ends at once.
    if (!json.expect('{')) return false;
    if (json.take('}')) return true;
    std::string key;
    do {
        if (!json.string(key) || !json.expect(':') || !member(key)) return false;
    } while (json.take(','));
    return json.expect('}');
}

template <class Element>
bool elements(JsonCursor& json, const Element& element) {
    // The same contract as members(), with the element's index from 0 in place of a key.
    if (!json.expect('[')) return false;
    if (json.take(']')) return true;
    std::size_t index = 0;
    do {
        if (!element(index++)) return false;
    } while (json.take(','));
    return json.expect(']');
}

}  // namespace

bool read_json_line(std::string_view line, LinePosition& into, std::string& problem) {
    JsonCursor json(line);
    std::string fen;
    bool hasFen = false;
    std::optional<ReadScore> best;
    // Below any depth of 0 or more, so an evaluation without a "depth", taken as 0, can still be
    // chosen.
    std::int64_t bestDepth = -1;
    bool badScore = false;
    const bool read = members(json, [&](const std::string& key) {
        if (key == "fen") return hasFen = json.string(fen);
        if (key != "evals") return json.skip();
        return elements(json, [&](std::size_t) {
            std::int64_t depth = 0;
            std::optional<ReadScore> score;
            const bool ok = members(json, [&](const std::string& evalKey) {
                if (evalKey == "depth") {
                    std::string_view number;
                    if (!json.number(number)) return false;
                    // A depth that is no whole number counts as 0 and does not spoil the line.
                    depth = centipawns_of(number, ScoreUnits::Centipawns).value_or(0);
                    return true;
                }
                if (evalKey != "pvs") return json.skip();
                return elements(json, [&](std::size_t pv) {
                    // Later lines must still be passed over, or the cursor would not reach the
                    // array's end.
                    if (pv != 0) return json.skip();  // the first line is the best
                    return members(json, [&](const std::string& pvKey) {
                        if (pvKey != "cp" && pvKey != "mate") return json.skip();
                        std::string_view number;
                        if (!json.number(number)) return false;
                        const auto value = centipawns_of(number, ScoreUnits::Centipawns);
                        // Reading goes on after a bad value, so that the rest of the line is still
                        // checked and the message below can name the real reason. A mate of 0 is
                        // refused because it does not tell which side mates.
                        if (!value || (pvKey == "mate" && *value == 0)) {
                            badScore = true;
                            return true;
                        }
                        // Of a mate only the side is kept, not the distance: 5 becomes 1 and -3
                        // becomes -1.
                        score = pvKey == "cp" ? ReadScore{ReadScore::Kind::Centipawns, *value, true}
                                              : ReadScore{ReadScore::Kind::Mate, *value > 0 ? 1 : -1, true};
                        return true;
                    });
                });
            });
            // The deepest evaluation counts; of equal ones, the first.
            if (ok && score && depth > bestDepth) best = score, bestDepth = depth;
            return ok;
        });
    });
    // The checks run from the general to the particular, so a broken line is reported as such
    // before anything it lacks. Text after the closing brace also counts as broken.
    if (!read || json.failed() || !json.atEnd()) {
        problem = "is no JSON object";
        return false;
    }
    if (!hasFen) {
        problem = "has no \"fen\"";
        return false;
    }
    if (badScore) {
        problem = "has a \"cp\" or \"mate\" that is no whole number";
        return false;
    }
    const auto position = position_of_fen_text(fen, problem);
    if (!position) return false;
    // The caller's position is touched only from here on; a refused line leaves it as it was.
    into.position = *position;
    // Assigned even when empty: the caller reuses one LinePosition for all lines, and an earlier
    // line's score or result would otherwise carry over to this one.
    into.score = best;
    into.result.clear();
    return true;
}
