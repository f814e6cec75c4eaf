#include "Highlighter.h"

#include <algorithm>

#include "Catalog.h"
#include "Normalize.h"

namespace eb {
namespace {

constexpr char16_t kSpace = u' ';
constexpr char16_t kGaijiStandIn = u'?';

// Spaces do not count, and letters compare in upper case.
std::u16string Comparable(std::u16string_view text) {
    std::u16string comparable = UppercaseText(text);
    std::erase(comparable, kSpace);
    return comparable;
}

// The text the keywords are searched in: one character per text unit other
// than a space, and one per gaiji.
std::u16string FlatText(const DisplayList& list) {
    std::u16string flat;
    for (const DisplayItem& item : DisplayItems(list)) {
        if (item.IsText()) {
            flat += Comparable(item.Text());
        } else if (item.Type() == RecordType::GaijiChar) {
            flat += kGaijiStandIn;
        }
    }
    return flat;
}

std::vector<bool> MarkOccurrences(const std::u16string& flat, const KeywordList& keywords) {
    std::vector<bool> marks(flat.size(), false);
    for (const std::u16string& keyword : keywords) {
        const std::u16string wanted = Comparable(keyword);
        if (wanted.empty()) continue;
        for (size_t at = flat.find(wanted); at != std::u16string::npos; at = flat.find(wanted, at + wanted.size())) {
            std::fill_n(marks.begin() + static_cast<std::ptrdiff_t>(at), wanted.size(), true);
        }
    }
    return marks;
}

// Copies the list, switching AttrHighlight on and off in front of each
// character whose mark differs from the one before. A space keeps the state
// it finds. The last marked run is closed before the end, so that whatever is
// laid out after this entry does not start highlighted.
DisplayList MarkedList(const DisplayList& list, const std::vector<bool>& marks) {
    DisplayList marked;
    marked.reserve(list.size() + list.size() / 4);
    bool state = false;
    size_t next = 0;
    auto mark = [&] {
        const bool wanted = marks[next++];
        if (wanted == state) return;
        AppendSetAttributes(marked, AttrHighlight, wanted ? AttrHighlight : 0);
        state = wanted;
    };
    for (const DisplayItem& item : DisplayItems(list)) {
        if (item.IsText()) {
            for (size_t i = item.begin(); i < item.end(); ++i) {
                if (list[i] != kSpace) mark();
                marked.push_back(list[i]);
            }
            continue;
        }
        if (item.Type() == RecordType::GaijiChar) mark();
        marked.insert(marked.end(), list.begin() + static_cast<std::ptrdiff_t>(item.begin()),
                      list.begin() + static_cast<std::ptrdiff_t>(item.end()));
    }
    if (state) AppendSetAttributes(marked, AttrHighlight, 0);
    marked.push_back(0);
    return marked;
}

}  // namespace

bool HighlightKeywords(DisplayList& list, const KeywordList& keywords, size_t capacity,
                       Notifier& notifier) {
    const std::u16string flat = FlatText(list);
    const std::vector<bool> marks = MarkOccurrences(flat, keywords);
    const bool matched = std::find(marks.begin(), marks.end(), true) != marks.end();
    if (!matched || capacity == 0) return matched;

    DisplayList marked = MarkedList(list, marks);
    if (marked.size() * sizeof(uint16_t) > capacity) {
        notifier.Notify(kErrorCaption, kHighlightCapacityText, NoticeIcon::Error);
        return matched;
    }
    list = std::move(marked);
    return matched;
}

}  // namespace eb
