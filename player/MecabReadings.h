#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Search.h"

namespace eb {

// Readings and dictionary forms of Japanese words from the MeCab
// morphological analyser and its IPADIC dictionary: the stand-in for an input
// method's reverse conversion. The analyser starts on first use; when it
// cannot (no dictionary, a dictionary in another encoding) every question is
// answered with no candidates, silently, for the life of the object.
// One analyser per object: use one object per thread.
class MecabReadings final : public ReadingSource {
public:
    // `arguments`: MeCab's own options (such as "-d DIR"); empty tries the
    // system's configured dictionary, then the UTF-8 IPADIC where Debian puts it.
    explicit MecabReadings(std::string arguments = {});
    ~MecabReadings() override;
    MecabReadings(const MecabReadings&) = delete;
    MecabReadings& operator=(const MecabReadings&) = delete;

    // The readings of `word` in hiragana, the most likely first, each once.
    std::vector<std::u16string> Readings(std::u16string_view word) override;
    // Dictionary forms to look up for an inflected word or a phrase; see
    // the definition for which and in what order.
    std::vector<std::u16string> BaseForms(std::u16string_view word) override;
    // Whether the analyser could be started (starting it when not yet tried).
    bool Available();

private:
    struct Analyser;
    Analyser* analyser();

    std::string arguments_;
    std::unique_ptr<Analyser> analyser_;
    bool failed_ = false;
};

}  // namespace eb
