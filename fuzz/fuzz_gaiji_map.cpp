// Fuzzes the reading of a gaiji map file. Beyond surviving any input: every
// warning names the file and a line the input has; the input read as a
// search word finds, at each of its places, only codes whose characters
// stand there; and a word the book can spell as it is keeps its key.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Codes.h"
#include "FuzzSeeds.h"
#include "GaijiMap.h"
#include "Normalize.h"

namespace {

void Check(bool condition) {
    if (!condition) abort();
}

void CheckWarnings(const std::vector<std::string>& warnings, std::string_view input) {
    const size_t lines = static_cast<size_t>(std::count(input.begin(), input.end(), '\n')) + 1;
    for (const std::string& warning : warnings) {
        Check(warning.starts_with("m.map:"));
        const size_t line = std::stoul(warning.substr(6));
        Check(line >= 1 && line <= lines);
    }
}

void CheckMatches(const eb::GaijiMap& map, std::u16string_view word) {
    for (size_t at = 0; at < word.size(); ++at) {
        const std::u16string_view rest = word.substr(at);
        const std::optional<eb::GaijiMatch> match = map.MatchAt(rest);
        if (!match) continue;
        Check(match->length > 0 && match->length <= rest.size());
        const std::optional<std::u16string_view> text = map.Text(match->code, match->wide);
        Check(text && *text == rest.substr(0, match->length));
    }
}

void WriteSeeds(const std::filesystem::path& directory) {
    fuzzseeds::Write(directory, "map",
                     "# map\nhA121\tu00E9\nzB021\tu0061,u0301\tá\nzB022\t-\t(ae)\n\nhA122\tu1F600 # face\n");
    fuzzseeds::Write(directory, "bom", "\xEF\xBB\xBFzA121\t-\t\xE3\x80\x93\r\nbad line\n");
    fuzzseeds::Write(directory, "sjis", "zA121\t-\t\x81\x9B\nhA121\tu41\ta\tb\n");
}

}  // namespace

EB_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> warnings;
    const eb::GaijiMap map = eb::ParseGaijiMap({data, size}, "m.map", warnings);
    CheckWarnings(warnings, input);
    const std::u16string word = eb::Utf8ToUtf16(input);
    CheckMatches(map, word);
    // A word the book can spell as it is keeps its key, whatever the map says.
    eb::SjisEncoder encoder;
    std::string plain, mapped;
    const bool spelt = eb::ToJisKey(word, &map, encoder, mapped);
    if (eb::ToJisKey(word, encoder, plain)) Check(spelt && mapped == plain);
    return 0;
}
