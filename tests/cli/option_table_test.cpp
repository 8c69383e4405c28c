// The option table's reader: how every command's words are read, refused
// and repeated, in one place.
#include "cli/shared/option_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A command with a flag, a whole number in limits, a list and a value of
// two words; what the reader made of the words, as one text.
struct Read {
    bool flag = false;
    std::uint64_t count = 0;
    std::vector<std::string> list, positional, pair;
    // Empty when every word was accepted. After a refusal the other fields may still hold what was
    // read before it.
    std::string error;
};

// The rows capture r by reference, so they are built and used within this one call, and each call
// starts from an empty Read.
Read read(const std::vector<std::string>& words, const OptionSyntax& syntax = {}) {
    Read r;
    const std::vector<OptionRow> rows = {
        flag_row("--flag", r.flag),
        whole_row("--count", {1, 9}, [&r](std::uint64_t n) { r.count = n; }),
        value_row("--item",
                  [&r](OptionValue& value) {
                      // True only at the option's first occurrence in a read, so a repeated --item
                      // adds to the list while anything held from before is dropped.
                      if (value.first()) r.list.clear();
                      r.list.push_back(value.text);
                      return std::string();
                  }),
        value_row(
            "--pair",
            [&r](OptionValue& value) {
                // Takes the following word as a further value, and is empty when no word is left.
                // That case is refused here, while a bare --pair gets the same text from the row's
                // last argument.
                const auto second = value.more();
                if (!second) return std::string("--pair takes two words");
                r.pair = {value.text, *second};
                // Looks at the next word without taking it, so that word is still read in its own
                // right afterwards. The plus sign marks it in the result.
                if (value.peek()) r.pair.push_back(std::string("+") + *value.peek());
                // Asks whether --count came earlier among the words, which lets a row enforce an
                // order between options.
                return value.given("--count") ? std::string("--pair comes before --count") : std::string();
            },
            "--pair takes two words"),
    };
    r.error = read_options(
        words, rows,
        [&r](const std::string& word) {
            // The positional handler refuses a word the same way a row does, by returning a
            // non-empty text.
            if (word == "bad") return std::string("unexpected word `bad'");
            r.positional.push_back(word);
            return std::string();
        },
        syntax);
    return r;
}

TEST(OptionTable, ValuesComeAfterTheNameOrAfterAnEqualsSignAndMayBeginWithDashes) {
    // The split is at the first equals sign, so --item=x=y gives "x=y". The second --item takes
    // --flag as its value, which is why the flag stays unset, and the closing "--" adds nothing to
    // the positional words.
    const Read r = read({"a", "--count", "3", "--item=x=y", "--item", "--flag", "-", "-b", "--"});
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.count, 3u);
    EXPECT_EQ(r.list, (std::vector<std::string>{"x=y", "--flag"}));
    EXPECT_FALSE(r.flag);
    EXPECT_EQ(r.positional, (std::vector<std::string>{"a", "-", "-b"}));
}

TEST(OptionTable, RefusesTheFirstProblemInWordOrder) {
    const struct {
        std::vector<std::string> words;
        std::string error;
    } cases[] = {
        {{"--nope", "--count", "0"}, "unknown option --nope"},
        {{"--nope=1"}, "unknown option --nope"},
        {{"--count", "0", "--nope"}, "--count takes a whole number from 1 to 9, not `0'"},
        {{"--count"}, "--count needs a value"},
        {{"--count="}, "--count takes a whole number from 1 to 9, not `'"},
        {{"--pair"}, "--pair takes two words"},
        {{"--pair", "a"}, "--pair takes two words"},
        {{"--count", "2", "--pair", "a", "b"}, "--pair comes before --count"},
        {{"--flag=1"}, "--flag takes no value"},
        {{"bad", "--nope"}, "unexpected word `bad'"},
    };
    // An attached empty value counts as a value: "--count=" fails the number check, whereas a bare
    // "--count" is told it needs one.
    for (const auto& c : cases) EXPECT_EQ(read(c.words).error, c.error) << c.words.front();
}

TEST(OptionTable, AFlagGivenAValueIsSetOrNotAsTheCommandChooses) {
    // The default syntax sets the flag even though the word is refused with the same "takes no
    // value" error.
    EXPECT_TRUE(read({"--flag=1"}).flag);
    const Read unset = read({"--flag=1"}, OptionSyntax{.flagWithValue = FlagWithValue::Unset});
    EXPECT_EQ(unset.error, "--flag takes no value");
    EXPECT_FALSE(unset.flag);
}

TEST(OptionTable, DashesEndTheOptionsAndShortWordsArePositional) {
    // Before the "--", the words "--count 0" would be refused as out of range; after it they are
    // plain words.
    const Read r = read({"--", "--count", "0", "--flag"});
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.positional, (std::vector<std::string>{"--count", "0", "--flag"}));
}

TEST(OptionTable, ARepeatedOptionKeepsItsLastValueAndAListStartsAnewInEveryRead) {
    const Read r = read({"--count", "2", "--item", "a", "--count=5", "--item", "b"});
    EXPECT_EQ(r.count, 5u);
    EXPECT_EQ(r.list, (std::vector<std::string>{"a", "b"}));
}

TEST(OptionTable, AValueOfMoreWordsTakesThemAndSeesTheNext) {
    // The attached "a" is the first word and "b" the second. "c" is only peeked at, so it shows up
    // both as "+c" and as a positional word.
    const Read r = read({"--pair=a", "b", "c"});
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.pair, (std::vector<std::string>{"a", "b", "+c"}));
    EXPECT_EQ(r.positional, (std::vector<std::string>{"c"}));
}

TEST(OptionTable, ARenamedRowNamesItselfInItsTexts) {
    std::uint64_t n = 0;
    const std::vector<OptionRow> rows = {renamed(whole_row("--count", {1, 9}, [&n](std::uint64_t v) { n = v; }), "--e1-count")};
    const auto positional = [](const std::string&) { return std::string(); };
    EXPECT_EQ(read_options({"--e1-count"}, rows, positional), "--e1-count needs a value");
    EXPECT_EQ(read_options({"--e1-count", "0"}, rows, positional), "--e1-count takes a whole number from 1 to 9, not `0'");
    // The new name replaces the old one, which is then unknown.
    EXPECT_EQ(read_options({"--count", "1"}, rows, positional), "unknown option --count");
    EXPECT_EQ(read_options({"--e1-count", "7"}, rows, positional), "");
    EXPECT_EQ(n, 7u);
}

TEST(OptionTable, TheOtherProgramsSyntaxTakesEveryDashWordForAnOption) {
    // Without attached values an equals sign is no separator, so the whole of "--count=3" is
    // looked up, and quoted, as a name.
    const OptionSyntax plot{.attachedValues = false, .dashWordsAreOptions = true, .quoteUnknown = true};
    EXPECT_EQ(read({"a", "-b"}, plot).error, "unknown option `-b'");
    EXPECT_EQ(read({"--count=3"}, plot).error, "unknown option `--count=3'");
    EXPECT_EQ(read({"--", "-b", "-"}, plot).positional, (std::vector<std::string>{"-b", "-"}));
    OptionSyntax score = plot;
    // With this off, "--" is itself looked up as an option and refused.
    score.dashesEndOptions = false;
    EXPECT_EQ(read({"--"}, score).error, "unknown option `--'");
}

TEST(OptionTable, AValueMayBeRefusedWhenItLooksLikeAnOptionOrIsEmpty) {
    // The first setting rejects a separate word that begins with two dashes, the second an empty
    // value whether attached or separate.
    const OptionSyntax strict{.optionIsNoValue = true, .emptyIsNoValue = true};
    const struct {
        std::vector<std::string> words;
        std::string error;
    } cases[] = {
        {{"--item", "--flag"}, "--item needs a value"},
        {{"--item", "--"}, "--item needs a value"},
        {{"--item="}, "--item needs a value"},
        {{"--item", ""}, "--item needs a value"},
        {{"--count", "--item", "a"}, "--count needs a value"},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.words, strict).error, c.error) << c.words.front() << " " << c.words.back();
    // A value given after "=" is the value, whatever it looks like; one
    // dash is no option; the further words of a row are taken as they are.
    const Read r = read({"--item", "-x", "--item=--y", "--pair", "a", "--b"}, strict);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.list, (std::vector<std::string>{"-x", "--y"}));
    // The --pair row ends the words here, so its peek finds nothing and no "+" entry is added.
    EXPECT_EQ(r.pair, (std::vector<std::string>{"a", "--b"}));
}

TEST(OptionTable, AFlagGivenAValueMayBeAnUnknownOptionAndTheUnknownGetAHint) {
    // A flag with a value is reported like a name that does not exist: the text holds only the
    // part before the equals sign, followed by the hint.
    const OptionSyntax hinted{.flagWithValue = FlagWithValue::Unknown, .unknownHint = " (see --help)"};
    for (const char* word : {"--flag=1", "--flag="}) {
        const Read r = read({word}, hinted);
        EXPECT_EQ(r.error, "unknown option --flag (see --help)") << word;
        EXPECT_FALSE(r.flag) << word;
    }
    EXPECT_EQ(read({"--nope=1"}, hinted).error, "unknown option --nope (see --help)");
    EXPECT_TRUE(read({"--flag"}, hinted).flag);
}

TEST(OptionTable, ARowOfOtherModesIsRefusedBeforeItsValueIsRead) {
    std::string kept;
    // The comma stores the value and then returns an empty string, which accepts it.
    const auto keep = [&kept](OptionValue& value) { return kept = value.text, std::string(); };
    std::vector<OptionRow> rows = {value_row("--one", keep), value_row("--two", keep), value_row("--three", keep),
                                   value_row("--any", keep)};
    // A row lists the modes it belongs to. "--any" is left without a list and is accepted in train
    // mode below.
    rows[0].modes = {"create"};
    rows[1].modes = {"create", "train"};
    rows[2].modes = {"a", "b", "c"};
    const auto positional = [](const std::string&) { return std::string(); };
    const OptionSyntax convert{.mode = "convert"};
    EXPECT_EQ(read_options({"--one", "x"}, rows, positional, convert), "--one applies to the create mode only, not to convert");
    // "--two" has no value here, yet the mode is what gets reported. In train mode, where the row
    // applies, the same word is told that it needs a value.
    EXPECT_EQ(read_options({"--two"}, rows, positional, convert),
              "--two applies to the create and train modes only, not to convert");
    EXPECT_EQ(read_options({"--three=x"}, rows, positional, convert),
              "--three applies to the a, b and c modes only, not to convert");
    // Word order still decides between problems: the unknown option stands first, so it is
    // reported rather than the mode of "--one".
    EXPECT_EQ(read_options({"--nope", "--one"}, rows, positional, convert), "unknown option --nope");
    EXPECT_EQ(read_options({"--two"}, rows, positional, OptionSyntax{.mode = "train"}), "--two needs a value");
    EXPECT_EQ(read_options({"--two", "t", "--any", "y"}, rows, positional, OptionSyntax{.mode = "train"}), "");
    // Both options write to the same string, so "y" shows that "--any" was read after "--two".
    EXPECT_EQ(kept, "y");
}

}  // namespace
