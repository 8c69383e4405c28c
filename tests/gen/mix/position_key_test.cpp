#include "gen/mix/position_key.h"
#include "gen/mix/shuffle_order.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

struct KeyCase {
    const char* line;
    const char* key;  // nullptr: the line is left out
};

const KeyCase kKeyCases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 [35]",
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},
    // The move counters are no part of the position; spacing is not either.
    {"8/8/8/8/4P3/8/8/k6K   b  -  e3 17 90 [-12.5]", "8/8/8/8/4P3/8/8/k6K b - e3"},
    {"8/8/8/8/4P3/8/8/k6K\tw\t-\t- 0 1 [ 7 ]", "8/8/8/8/4P3/8/8/k6K w - -"},
    {"8/8/8/8/4P3/8/8/k6K w - - 0 1[4]", "8/8/8/8/4P3/8/8/k6K w - -"},
    {"8/8/8/8/4P3/8/8/k6K w - [4]", "8/8/8/8/4P3/8/8/k6K w -"},
    {"8/8/8/8/4P3/8/8/k6K w - - 0 1 [+3.5e1] trailing words", "8/8/8/8/4P3/8/8/k6K w - -"},
    // What velmar cannot learn, or should not: left out.
    {"", nullptr},
    {"8/8/8/8/4P3/8/8/k6K w - - 0 1", nullptr},          // no score
    {"8/8/8/8/4P3/8/8/k6K w - - 0 1 [12", nullptr},      // no "]"
    {"8/8/8/8/4P3/8/8/k6K w - - 0 1 []", nullptr},       // an empty score
    {"8/8/8/8/4P3/8/8/k6K w - - 0 1 [M3]", nullptr},     // a mate given as text
    {"8/8/8/8/4P3/8/8/k6K w - - 0 1 [abc]", nullptr},
    {"8/8/8/8/4P3/8/8/k6K w - - 0 1 [12abc]", nullptr},
    {"8/8/8/8/4P3/8/8/k6K w - - 0 1 [nan]", nullptr},
    {"8/8/8/8/4P3/8/8/k6K w - - 0 1 [inf]", nullptr},
    {"8/8/8/8/4P3/8/8/k6K w - - 0 1 [1e999]", nullptr},  // no finite number
    {"8/8/8/8/4P3/8/8/k6K", nullptr},                    // cut short
};

TEST(PositionKey, IsTheFirstFourFieldsOfALineVelmarCanLearn) {
    for (const KeyCase& c : kKeyCases) {
        std::string key = "left over";
        const bool usable = position_key(c.line, std::strlen(c.line), key);
        EXPECT_EQ(usable, c.key != nullptr) << c.line;
        if (c.key && usable) {
            EXPECT_EQ(key, c.key) << c.line;
        }
    }
}

TEST(PositionKey, NeverReadsPastTheLine) {
    // The score's "]" stands just past the given length.
    const std::string text = "8/8/8/8/4P3/8/8/k6K w - - 0 1 [12]";
    std::string key;
    EXPECT_FALSE(position_key(text.data(), text.size() - 1, key));
    EXPECT_TRUE(position_key(text.data(), text.size(), key));
}

TEST(PositionKey, LineEndingsAndBlankLines) {
    EXPECT_EQ(without_carriage_return("ab\r", 3), 2u);
    EXPECT_EQ(without_carriage_return("ab", 2), 2u);
    EXPECT_EQ(without_carriage_return("", 0), 0u);
    EXPECT_TRUE(is_blank_line(" \t ", 3));
    EXPECT_TRUE(is_blank_line("", 0));
    EXPECT_FALSE(is_blank_line(" x", 2));
}

TEST(ShuffleOrder, PlacesDependOnTheSeedAndTheValueAlone) {
    const char text[] = "8/8/8/8/4P3/8/8/k6K w - -";
    // Fixed values: a change of the hash or of the places would change
    // every mix made with a seed, which users rely on to make a data set
    // again.
    EXPECT_EQ(text_hash(text, std::strlen(text)), 0x59fa07fac049a68eull);
    EXPECT_EQ(shuffle_place(1, 5), 0x022190e6f079ef17ull);
    EXPECT_NE(text_hash(text, std::strlen(text)), text_hash(text, std::strlen(text) - 1));
    EXPECT_NE(shuffle_place(1, 5), shuffle_place(2, 5));
    std::set<std::uint64_t> places;
    for (std::uint64_t value = 0; value < 10000; ++value) places.insert(shuffle_place(7, value));
    EXPECT_EQ(places.size(), 10000u);
    // The top bits, which choose the buckets, spread evenly.
    unsigned inLowerHalf = 0;
    for (std::uint64_t value = 0; value < 10000; ++value) inLowerHalf += shuffle_place(7, value) >> 63 == 0;
    EXPECT_NEAR(inLowerHalf, 5000, 300);
}

}  // namespace
