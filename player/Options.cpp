/*
 * Keeps the one table that ties each key of the Option section to the OptionValues field it fills,
 * that field's type and, for a text, its length limit. The options file reads and writes every
 * option by walking this table in its order. Also picks out the switches a search needs.
 */
#include "Options.h"

#include <array>

namespace eb {

namespace {

using O = OptionValues;

// The array's size must equal the rows given. Each of the 27 fields of OptionValues has one row
// here. The third value, where given, is the longest text kept when read; left out it is 0, which
// means no limit.
const std::array<OptionKey, 27> kOptionKeys{{
    {u"DisplayFontName", &O::displayFontName, 31},
    {u"DisplayFontSize", &O::displayFontSize},
    {u"DisplayLineSpace", &O::displayLineSpace},
    {u"DisplayIndentSpace", &O::displayIndentSpace},
    {u"ScrollUnit", &O::scrollUnit},
    {u"InlineImageAdjust", &O::inlineImageAdjust},
    {u"ContinuousContentView", &O::continuousContentView},
    {u"IMEControl", &O::imeControl},
    {u"CandidateAdjust", &O::candidateAdjust},
    {u"ShowFirstItemAfterLookUp", &O::showFirstItemAfterLookUp},
    {u"AutomaticHiraganaConversion", &O::automaticHiraganaConversion},
    {u"EnglishEndingCorrection", &O::englishEndingCorrection},
    {u"JapaneseBaseFormCorrection", &O::japaneseBaseFormCorrection},
    {u"IncrementalLookUp", &O::incrementalLookUp},
    {u"UseCompoundIndexForConditionMatch", &O::useCompoundIndexForConditionMatch},
    {u"KeywordHighlight", &O::keywordHighlight},
    {u"FontCache", &O::fontCache},
    {u"AutomaticLookUpHistoryRegistration", &O::automaticLookUpHistoryRegistration},
    {u"NoTSR", &O::noTSR},
    {u"ClearTypeFont", &O::clearTypeFont},
    {u"JapaneseLineBreaking", &O::japaneseLineBreaking},
    {u"UseGaijiMap", &O::useGaijiMap},
    {u"Popup", &O::popup},
    {u"PopupBookName", &O::popupBookName, 79},
    {u"PopupLookupMode", &O::popupLookupMode},
    {u"PopupBookNameForJapanese", &O::popupBookNameForJapanese, 79},
    {u"PopupLookupModeForJapanese", &O::popupLookupModeForJapanese},
}};

}  // namespace

std::span<const OptionKey> OptionKeys() { return kOptionKeys; }

// Copies five switches one by one. The designated names must follow SearchOptions' member order,
// or the code does not compile.
SearchOptions SearchOptionsOf(const OptionValues& options) {
    return {.englishEndingCorrection = options.englishEndingCorrection,
            .keywordHighlight = options.keywordHighlight,
            .automaticHiraganaConversion = options.automaticHiraganaConversion,
            .useCompoundIndex = options.useCompoundIndexForConditionMatch,
            .japaneseBaseFormCorrection = options.japaneseBaseFormCorrection};
}

}  // namespace eb
