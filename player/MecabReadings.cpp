#include "MecabReadings.h"

#include <mecab.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <ranges>

#include "Codes.h"

namespace eb {
namespace {

// Where Debian puts the UTF-8 build of IPADIC, tried when the configured
// dictionary is missing or in another encoding; with the dictionary named, no
// configuration file is needed.
constexpr const char* kUtf8Ipadic = "-r /dev/null -d /var/lib/mecab/dic/ipadic-utf8";
// How many of the analyser's best segmentations give readings: enough for the
// usual alternatives (にほん beside にっぽん), few enough that searching each
// stays cheap.
constexpr size_t kReadingPaths = 8;

// The IPADIC feature fields used here.
enum FeatureField : size_t { kPartOfSpeech = 0, kSubclass = 1, kBaseForm = 6, kReading = 7 };

struct Morpheme {
    std::string surface;
    std::vector<std::string> features;

    // The field, or empty when the dictionary has none ("*" or left out, as
    // for words it does not know).
    std::string_view Feature(size_t field) const {
        if (field >= features.size() || features[field] == "*") return {};
        return features[field];
    }
};
using Path = std::vector<Morpheme>;

std::vector<std::string> SplitFeatures(std::string_view csv) {
    std::vector<std::string> fields;
    for (size_t start = 0;;) {
        const size_t comma = csv.find(',', start);
        fields.emplace_back(csv.substr(start, comma - start));
        if (comma == std::string_view::npos) return fields;
        start = comma + 1;
    }
}

bool IsKana(char16_t c) { return (c >= u'\u3041' && c <= u'\u30FF') || (c >= u'\uFF66' && c <= u'\uFF9F'); }
bool IsKanji(char16_t c) {
    return (c >= u'\u3400' && c <= u'\u9FFF') || (c >= u'\uF900' && c <= u'\uFAFF') || c == u'々' || c == u'〆';
}
bool HoldsJapanese(std::u16string_view word) {
    return std::ranges::any_of(word, [](char16_t c) { return IsKana(c) || IsKanji(c); });
}
bool AllKana(std::u16string_view word) { return !word.empty() && std::ranges::all_of(word, IsKana); }

std::u16string Hiragana(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'ァ' && c <= u'ヶ') c = static_cast<char16_t>(c - (u'ァ' - u'ぁ'));
    return text;
}

// The reading of a whole segmentation; none when a word of it has no reading
// (a word the dictionary does not know, unless it is written in kana).
std::optional<std::u16string> PathReading(const Path& path) {
    std::u16string reading;
    for (const Morpheme& morpheme : path) {
        const std::u16string surface = Utf8ToUtf16(morpheme.surface);
        const std::string_view known = morpheme.Feature(kReading);
        if (known.empty() && !AllKana(surface)) return std::nullopt;
        reading += known.empty() ? surface : Utf8ToUtf16(known);
    }
    return Hiragana(std::move(reading));
}

// A word that carries meaning of its own: particles, auxiliaries, symbols,
// prefixes, suffixes and dependent words (the しまう of 食べてしまう) lean
// on the word before or after them.
bool IsContentWord(const Morpheme& morpheme) {
    const std::string_view part = morpheme.Feature(kPartOfSpeech);
    const std::string_view subclass = morpheme.Feature(kSubclass);
    return part != "助詞" && part != "助動詞" && part != "記号" && part != "接頭詞" && subclass != "非自立" &&
           subclass != "接尾";
}

std::string BaseFormOf(const Morpheme& morpheme) {
    const std::string_view base = morpheme.Feature(kBaseForm);
    return base.empty() ? morpheme.surface : std::string(base);
}

void AddOnce(std::vector<std::u16string>& list, std::u16string word) {
    if (!word.empty() && std::ranges::find(list, word) == list.end()) list.push_back(std::move(word));
}

struct ModelDeleter {
    void operator()(MeCab::Model* model) const { MeCab::deleteModel(model); }
};
struct TaggerDeleter {
    void operator()(MeCab::Tagger* tagger) const { MeCab::deleteTagger(tagger); }
};
struct LatticeDeleter {
    void operator()(MeCab::Lattice* lattice) const { MeCab::deleteLattice(lattice); }
};

bool IsUtf8(std::string_view charset) {
    std::string lower(charset);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "utf-8" || lower == "utf8";
}

}  // namespace

struct MecabReadings::Analyser {
    std::unique_ptr<MeCab::Model, ModelDeleter> model;
    std::unique_ptr<MeCab::Tagger, TaggerDeleter> tagger;
    std::unique_ptr<MeCab::Lattice, LatticeDeleter> lattice;

    // A working analyser over a UTF-8 dictionary, or none.
    static std::unique_ptr<Analyser> Start(const std::string& arguments) {
        auto analyser = std::make_unique<Analyser>();
        analyser->model.reset(MeCab::createModel(arguments.c_str()));
        if (!analyser->model) return nullptr;
        const MeCab::DictionaryInfo* dictionary = analyser->model->dictionary_info();
        if (!dictionary || !dictionary->charset || !IsUtf8(dictionary->charset)) return nullptr;
        analyser->tagger.reset(analyser->model->createTagger());
        analyser->lattice.reset(analyser->model->createLattice());
        if (!analyser->tagger || !analyser->lattice) return nullptr;
        return analyser;
    }

    // The `count` best segmentations of `text`, best first (the same one may
    // come twice).
    std::vector<Path> Paths(const std::string& text, size_t count) {
        // The lattice keeps a pointer to the sentence: `text` outlives its use here.
        lattice->set_sentence(text.c_str());
        lattice->set_request_type(count > 1 ? MECAB_NBEST : MECAB_ONE_BEST);
        if (!tagger->parse(lattice.get())) return {};
        std::vector<Path> paths;
        do {
            Path& path = paths.emplace_back();
            for (const MeCab::Node* node = lattice->bos_node(); node; node = node->next) {
                if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE) continue;
                path.push_back({std::string(node->surface, node->length), SplitFeatures(node->feature)});
            }
        } while (paths.size() < count && lattice->next());
        return paths;
    }
};

MecabReadings::MecabReadings(std::string arguments) : arguments_(std::move(arguments)) {}

MecabReadings::~MecabReadings() = default;

MecabReadings::Analyser* MecabReadings::analyser() {
    if (analyser_ || failed_) return analyser_.get();
    const std::vector<std::string> tries =
        arguments_.empty() ? std::vector<std::string>{"", kUtf8Ipadic} : std::vector<std::string>{arguments_};
    for (const std::string& arguments : tries) {
        analyser_ = Analyser::Start(arguments);
        if (analyser_) break;
    }
    failed_ = !analyser_;
    return analyser_.get();
}

bool MecabReadings::Available() { return analyser() != nullptr; }

std::vector<std::u16string> MecabReadings::Readings(std::u16string_view word) {
    Analyser* analyser = HoldsJapanese(word) ? this->analyser() : nullptr;
    if (!analyser) return {};
    std::vector<std::u16string> readings;
    for (const Path& path : analyser->Paths(Utf16ToUtf8(word), kReadingPaths))
        if (std::optional<std::u16string> reading = PathReading(path)) AddOnce(readings, std::move(*reading));
    return readings;
}

// A dictionary lists words in their dictionary form, and idioms as whole
// phrases. So the first form is the phrase up to its last content word, that
// word in its dictionary form and what trails it (endings, auxiliaries,
// particles) dropped: 食べました gives 食べる, 手を焼いた gives 手を焼く.
// Then comes each content word's dictionary form from the left (手, 焼く),
// so that a phrase no entry holds still finds its words. The word itself and
// repeats are left out; a word of particles and auxiliaries alone gives none.
std::vector<std::u16string> MecabReadings::BaseForms(std::u16string_view word) {
    Analyser* analyser = HoldsJapanese(word) ? this->analyser() : nullptr;
    if (!analyser) return {};
    const std::vector<Path> paths = analyser->Paths(Utf16ToUtf8(word), 1);
    if (paths.empty()) return {};
    const Path& path = paths.front();
    const auto last = std::ranges::find_if(path.rbegin(), path.rend(), IsContentWord);
    if (last == path.rend()) return {};

    std::vector<std::u16string> forms;
    std::string phrase;
    for (auto morpheme = path.begin(); morpheme != last.base() - 1; ++morpheme) phrase += morpheme->surface;
    AddOnce(forms, Utf8ToUtf16(phrase + BaseFormOf(*last)));
    for (const Morpheme& morpheme : path)
        if (IsContentWord(morpheme)) AddOnce(forms, Utf8ToUtf16(BaseFormOf(morpheme)));
    std::erase(forms, std::u16string(word));
    return forms;
}

}  // namespace eb
