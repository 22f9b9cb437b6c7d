// The reader object, the genre table and ResolveGenre.
#include "tags/tag_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "support/printers.h"

namespace mf {
namespace {

// A default TagReader has an empty genre table, as the last check of the next test shows.
// InitTagReader is what fills it.
TagReader NewReader() {
    TagReader reader;
    InitTagReader(reader);
    return reader;
}

// The table is indexed by genre number plus one. Positions 1 to 126 hold genres 0 to 125, and
// positions 0 and 127 are empty. Names are checked exactly as stored, spellings included.
TEST(GenreTable, HoldsTheListInItsSpellings) {
    TagReader reader = NewReader();
    struct Case { int genre; const char* name; };
    for (Case c : {Case{0, "Blues"}, {17, "Rock"}, {40, "AlternRock"}, {67, "Psychadelic"}, {79, "Hard Rock"},
                   {80, "Folk"}, {85, "Bebob"}, {90, "Avantgarde"}, {100, "Humour"}, {118, "Rhythmic Soul"},
                   {123, "A capella"}, {125, "Dance Hall"}}) {
        EXPECT_EQ(reader.genreNames.at(c.genre + 1), Text(c.name)) << "genre " << c.genre;
    }
    for (int k = 1; k <= 126; ++k) EXPECT_FALSE(reader.genreNames.at(k).empty()) << "position " << k;
    EXPECT_TRUE(reader.genreNames.at(0).empty());
    EXPECT_TRUE(reader.genreNames.at(127).empty());

    // Filling an already filled table again gives the same table, not a longer one.
    TagReader twice = NewReader();
    twice.InitGenreTable();
    EXPECT_EQ(twice.genreNames, reader.genreNames);
    EXPECT_TRUE(TagReader().genreNames.at(1).empty()) << "a new reader's table is empty until filled";
}

// ResolveGenre rewrites its argument in place and returns the same text. The expected values are
// the rule itself. "(9.9)" and "(1e2)" show that the brackets may hold a real number, and in
// "(3)\xB0(" the last bracket is the second byte of a character.
TEST(ResolveGenre, TurnsGenreTextsIntoNames) {
    struct Case { const char* genre; const char* result; };
    const Case cases[] = {
        {"(0)", "Blues"},        {"(17)", "Rock"},          {"(17)Rock", "Rock"},     {"(4)Eurodisco", "Disco"},
        {"(80)", "Folk"},        {"(125)", "Dance Hall"},   {"(9.9)", "Metal"},       {"(1e2)", "Humour"},
        {"(RX)", "Blues"},       {"(CR)", "Blues"},         {"()", "Blues"},          {"((12)", "Other"},
        {"(12)(Rock)", ""},      {"(Rock)", ""},            {"(12.7)", ""},           {"Rock (live)", ""},
        {"(1234)Pop", "Pop"},    {"Rock", "Rock"},          {"(Rock", "Rock"},        {"Electronic (12", "12"},
        {"12)", "Other"},        {"Pop)", "Blues"},         {"Folk)", ""},            {"x(", ""},
        // Numbers that select no entry of the table give the empty text.
        {"(255)", ""},           {"(-1)", ""},              {"(126)", ""},            {"(-.5)", ""},
        // A bracket inside a double-byte character is no bracket.
        {"(3)\xB0(", "Dance"},
    };
    TagReader reader = NewReader();
    for (const Case& c : cases) {
        Text genre(c.genre);
        Text returned = reader.ResolveGenre(genre);
        EXPECT_EQ(genre, Text(c.result)) << "genre text " << c.genre;
        EXPECT_EQ(returned, genre) << "genre text " << c.genre;
    }
}

// Each case is far longer than 32,767 bytes. A run of brackets still ends as empty text, a number
// after 70,000 bytes still selects its name, and the text after a closing bracket is kept.
TEST(ResolveGenre, EndsOnVeryLongTexts) {
    TagReader reader = NewReader();
    // Far beyond 32,767 bytes the same rule applies.
    Text brackets(std::string(100000, '('));
    reader.ResolveGenre(brackets);
    EXPECT_EQ(brackets, Text());

    Text tail(std::string(70000, 'x') + "(7)");
    reader.ResolveGenre(tail);
    EXPECT_EQ(tail, Text("Hip-Hop"));

    Text after(std::string(40000, '(') + "abcd)" + std::string(40000, 'y'));
    reader.ResolveGenre(after);
    EXPECT_EQ(after, Text(std::string(40000, 'y')));
}

// Clone copies tagBytes into a block of its own. Destroy empties only the reader it is called on,
// so the earlier copy still holds "Rock" at position 18, which is genre 17.
TEST(TagReaderObject, CloneCopiesAndDestroyReleases) {
    TagReader reader = NewReader();
    TagReader copy = reader.Clone();
    EXPECT_TRUE(copy.tagBytes.empty());
    EXPECT_EQ(copy.genreNames, reader.genreNames);

    reader.tagBytes = Bytes{1, 2, 3};
    TagReader second = reader.Clone();
    reader.tagBytes.vector()[0] = 9;
    EXPECT_EQ(second.tagBytes, (Bytes{1, 2, 3})) << "the copy owns its own block";

    reader.Destroy();
    EXPECT_TRUE(reader.tagBytes.empty());
    EXPECT_TRUE(reader.genreNames.at(1).empty());
    EXPECT_EQ(second.genreNames.at(18), Text("Rock")) << "the copy keeps its names";
}

}  // namespace
}  // namespace mf
