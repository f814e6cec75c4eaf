// Fuzzes what becomes of a typed search word: the input is UTF-16 (little
// endian pairs of bytes). Beyond surviving any input, the keyword list must
// come back from its text form, and every key form must be stable when applied
// twice and agree with the others.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "Normalize.h"
#include "FuzzSeeds.h"

namespace {

void Check(bool condition) {
    if (!condition) abort();
}

std::u16string Utf16(const uint8_t* data, size_t size) {
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    return text;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\u3000'; }

void CheckKeywordList(const std::u16string& text) {
    const eb::KeywordList keywords = eb::ParseKeywordList(text);
    for (const std::u16string& keyword : keywords) Check(!keyword.empty() && eb::UppercaseText(keyword) == keyword);
    Check(eb::ParseKeywordList(eb::FormatKeywordList(keywords)) == keywords);
}

void CheckCandidates(std::u16string word) {
    eb::CleanSearchWord(word);
    Check(word.empty() || (!IsSpace(word.front()) && !IsSpace(word.back())));
    const std::vector<std::u16string> candidates = eb::BuildEndingCandidates(word, eb::KeyMatch::Whole);
    // A partial match tries the word and some of the same forms, in the same order.
    const std::vector<std::u16string> partial = eb::BuildEndingCandidates(word, eb::KeyMatch::Partial);
    Check(partial.size() <= candidates.size() && (partial.empty() || partial.front() == candidates.front()));
    for (size_t i = 0, from = 0; i < partial.size(); ++i, ++from) {
        while (from < candidates.size() && candidates[from] != partial[i]) ++from;
        Check(from < candidates.size());
    }
    if (candidates.empty()) return;
    Check(candidates.front() == word);
    // Every form is new and shorter or, once, as long with an "e" put back.
    Check(candidates.size() <= 2 * word.size() + 1);
    std::set<std::u16string> seen;
    for (size_t i = 0; i < candidates.size(); ++i) {
        Check(seen.insert(eb::UppercaseText(candidates[i])).second);
        Check(i == 0 || !candidates[i].empty());
    }
}

bool AllPairs(const std::string& key, uint8_t firstRow, uint8_t lastRow) {
    for (size_t i = 0; i + 1 < key.size(); i += 2) {
        const auto row = static_cast<uint8_t>(key[i]);
        if (row < firstRow || row > lastRow) return false;
    }
    return key.size() % 2 == 0;
}

void CheckKeyForms(const std::string& key) {
    const std::string plain = eb::RemoveKeySeparators(key);
    Check(eb::RemoveKeySeparators(plain) == plain);
    const std::string upper = eb::UppercaseJis(key);
    Check(eb::UppercaseJis(upper) == upper);
    Check(eb::IsAlphabeticJis(upper) == eb::IsAlphabeticJis(key));
    const std::string hiragana = eb::KatakanaToHiragana(key);
    Check(eb::KatakanaToHiragana(hiragana) == hiragana);
    Check(eb::IsKanaJis(hiragana) == eb::IsKanaJis(key));
    for (bool suffixSearch : {false, true}) {
        const std::string normalised = eb::NormaliseKana(key, suffixSearch);
        Check(AllPairs(normalised, 0x23, 0x24));
        Check(eb::NormaliseKana(normalised, suffixSearch) == normalised);
        Check(eb::NormaliseKana(hiragana, suffixSearch) == normalised);
        Check(eb::NormaliseKana(upper, suffixSearch) == normalised);
    }
}

}  // namespace

namespace {

void WriteSeeds(const std::filesystem::path& directory) {
    // Search words as typed, in UTF-16 little endian.
    for (const std::u16string word : {u"辞書", u"あい うえお", u"ABC def", u"ｶﾀｶﾅ", u"本/ほん"}) {
        std::string bytes;
        for (const char16_t c : word) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        fuzzseeds::Write(directory, "word-" + std::to_string(word.size()) + "-" + std::to_string(word[0]), bytes);
    }
}

}  // namespace

EB_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string text = Utf16(data, size);
    CheckKeywordList(text);
    CheckCandidates(text);
    if (const std::optional<std::string> key = eb::ToJisKey(text)) {
        Check(AllPairs(*key, 0x21, 0x7E));
        CheckKeyForms(*key);
    }
    // The key functions take any bytes, not only what ToJisKey makes.
    const std::string raw(reinterpret_cast<const char*>(data), size);
    CheckKeyForms(raw);
    eb::TrimLatinKey(eb::UppercaseLatin(raw));
    const size_t split = text.find(u'/');
    if (split != std::u16string::npos) eb::EndingPatternMatches(text.substr(0, split), text.substr(split + 1));
    return 0;
}
