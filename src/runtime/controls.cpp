/*
 * Splits an open-file dialog's filter text into descriptions with their patterns.
 */
#include "runtime/controls.h"

#include "text/text_ops.h"

namespace mf {

std::vector<DialogFilterEntry> FileDialog::filter_entries() const {
    std::vector<DialogFilterEntry> entries;
    std::vector<Text> pieces = split_by_delimiter(dialog_filter, "|");
    // Pieces are taken in pairs, and a last description with no pattern piece after it is dropped:
    // "A|*.png|B" gives only A.
    for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
        DialogFilterEntry entry{pieces[i], {}};
        for (const Text& pattern : split_by_delimiter(pieces[i + 1], ";")) {
            Text p = trim_spaces(pattern);
            if (!p.empty()) entry.patterns.push_back(p);
        }
        if (!entry.patterns.empty()) entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace mf
