// The reader object: construction, copy and release, the genre table and ResolveGenre.
#include "tags/tag_reader.h"

#include "text/text_ops.h"

namespace mf {

const Text& GenreNames::at(int position) const {
    static const Text empty;
    if (position < 1 || position > kCount) return empty;
    const Text* name = names_[static_cast<std::size_t>(position - 1)];
    return name ? *name : empty;
}

void GenreNames::set(int position, const Text& constant_name) {
    if (position < 1 || position > kCount) return;
    names_[static_cast<std::size_t>(position - 1)] = &constant_name;
}

bool operator==(const GenreNames& a, const GenreNames& b) {
    for (int k = 1; k <= GenreNames::kCount; ++k)
        if (a.at(k) != b.at(k)) return false;
    return true;
}

void InitTagReader(TagReader& reader) { reader.InitGenreTable(); }

void TagReader::Destroy() {
    tagBytes = {};
    genreNames.clear();
}

// The copy shares the constant genre names, which are never released.
TagReader TagReader::Clone() const { return *this; }

void TagReader::InitGenreTable() {
    const auto& names = id3v1_genre_list();
    for (int g = 0; g <= 125; ++g) genreNames.set(g + 1, names[static_cast<std::size_t>(g)]);
}

Text TagReader::ResolveGenre(Text& genre) {
    Text& g = genre;
    // 1. The last "(" (0 when none). Searching backward finds the same position as
    //    searching forward again after every hit, in one pass.
    int a = search_text_backward(g, "(");
    if (a == -1) a = 0;
    // 2. The first ")" at or after it.
    int d = search_text(g, ")", a);
    if (d == -1) {
        // 3. The text after the last "(".
        g = replace_text_part(g, 1, a);
    } else if (d - a >= 5) {
        // 4. Four or more bytes between the brackets: the text after the ")".
        g = middle_of_text(g, d + 1, g.length() - d);
    } else {
        // 5. A genre number between the brackets. A number outside the table selects
        //    no name: the empty text.
        double n = to_real(middle_of_text(g, a + 1, d - a - 1));
        int k = truncate_to_int(n + 1);
        g = genreNames.at(k);
    }
    // 6.
    return g;
}

}  // namespace mf
