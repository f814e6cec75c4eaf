#include "FontMeasure.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <hb-ot.h>

namespace eb {
namespace {

// Qt splits longer items, so its widths of longer strings are not sums of
// shorter ones; they are measured whole.
constexpr qsizetype kLongestSummed = 4000;

// Qt's QFixed rounding of a width in 64ths of a pixel to whole pixels.
int Round(int64_t fixed) { return static_cast<int>(((fixed + 32) & ~int64_t{63}) >> 6); }

bool Strong(QChar c) { return c.script() > QChar::Script_Common; }

// Characters whose shaping Qt and HarfBuzz decide from the character and its
// font alone: left-to-right, no marks, controls or formatting characters, no
// object or separator, and a script the default shaper serves. A string
// holding anything else is shaped whole.
bool Simple(QChar c) {
    if (c.isSurrogate() || c.unicode() == QChar::ObjectReplacementCharacter) return false;
    switch (c.category()) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph: return false;
        default: break;
    }
    switch (c.direction()) {
        case QChar::DirL:
        case QChar::DirEN:
        case QChar::DirES:
        case QChar::DirET:
        case QChar::DirCS:
        case QChar::DirWS:
        case QChar::DirON: break;
        default: return false;
    }
    switch (c.script()) {
        case QChar::Script_Common:
        case QChar::Script_Latin:
        case QChar::Script_Greek:
        case QChar::Script_Cyrillic:
        case QChar::Script_Han:
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana: return true;
        default: return false;
    }
}

// Substitution features HarfBuzz leaves off unless asked for (Qt asks for
// none of them), besides stylistic sets and character variants. Every other
// feature a font has counts as applied.
bool OffByDefault(hb_tag_t tag) {
    static constexpr std::string_view kOff =
        "aalt afrc c2pc c2sc case cpsp dlig expt fwid halt hist hkna hlig hojo hwid ital jp04 jp78 jp83 jp90 "
        "lnum nalt nlck onum ordn ornm palt pcap pkna pnum pwid qwid ruby salt sinf smcp smpl subs sups swsh "
        "titl tnum trad twid unic valt vert vhal vkna vkrn vpal vrt2 vrtr zero ";
    char name[4];
    hb_tag_to_string(tag, name);
    const std::string_view tagName(name, 4);
    if (tagName.starts_with("ss") || tagName.starts_with("cv")) return true;
    for (size_t at = 0; at < kOff.size(); at += 5)
        if (kOff.substr(at, 4) == tagName) return true;
    return false;
}

hb_blob_t* FontTable(hb_face_t*, hb_tag_t tag, void* font) {
    if (tag == 0) return hb_blob_get_empty();
    const char name[5] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), 0};
    auto* bytes = new QByteArray(static_cast<const QRawFont*>(font)->fontTable(name));
    return hb_blob_create(bytes->constData(), static_cast<unsigned>(bytes->size()), HB_MEMORY_MODE_READONLY, bytes,
                          [](void* data) { delete static_cast<QByteArray*>(data); });
}

}  // namespace

// One font Qt draws glyphs from (a face at a size), and which of its glyphs
// shaping can change: the glyphs every default substitution reads, before,
// at or after the glyphs it replaces. A font with positioning, a kerning
// table or tables of the other layout model changes them all.
struct FontMeasure::Engine {
    explicit Engine(const QRawFont& raw) : font(raw) {
        face = hb_face_create_for_tables(FontTable, &font, nullptr);
        touched = hb_set_create();
        isolating = FindTouched();
    }
    ~Engine() {
        hb_set_destroy(touched);
        hb_face_destroy(face);
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Whether the glyph keeps its own advance beside any glyph.
    bool Isolates(uint32_t glyph) const { return isolating && !hb_set_has(touched, glyph); }
    // Lookups may skip marks and ligatures to reach the glyphs beyond them,
    // never base glyphs; strings of anything else are shaped whole.
    bool IsBase(uint32_t glyph) const {
        const hb_ot_layout_glyph_class_t kind = hb_ot_layout_get_glyph_class(face, glyph);
        return kind == HB_OT_LAYOUT_GLYPH_CLASS_UNCLASSIFIED || kind == HB_OT_LAYOUT_GLYPH_CLASS_BASE_GLYPH;
    }

    bool FindTouched() {
        for (const char* table : {"GPOS", "kern", "kerx", "morx", "mort", "trak"})
            if (!font.fontTable(table).isEmpty()) return false;
        unsigned variation = 0;
        if (hb_ot_layout_table_find_feature_variations(face, HB_OT_TAG_GSUB, nullptr, 0, &variation)) return false;
        hb_set_t* lookups = hb_set_create();
        CollectAppliedLookups(lookups);
        for (hb_codepoint_t lookup = HB_SET_VALUE_INVALID; hb_set_next(lookups, &lookup);)
            hb_ot_layout_lookup_collect_glyphs(face, HB_OT_TAG_GSUB, lookup, touched, touched, touched, nullptr);
        hb_set_destroy(lookups);
        return true;
    }

    void CollectAppliedLookups(hb_set_t* lookups) const {
        std::vector<hb_tag_t> tags(hb_ot_layout_table_get_feature_tags(face, HB_OT_TAG_GSUB, 0, nullptr, nullptr));
        unsigned count = static_cast<unsigned>(tags.size());
        hb_ot_layout_table_get_feature_tags(face, HB_OT_TAG_GSUB, 0, &count, tags.data());
        std::erase_if(tags, OffByDefault);
        tags.push_back(HB_TAG_NONE);
        if (tags.size() > 1) hb_ot_layout_collect_lookups(face, HB_OT_TAG_GSUB, nullptr, nullptr, tags.data(), lookups);
        // A language system's required feature applies whatever its tag.
        const unsigned scripts = hb_ot_layout_table_get_script_tags(face, HB_OT_TAG_GSUB, 0, nullptr, nullptr);
        for (unsigned script = 0; script < scripts; ++script) {
            const unsigned languages = hb_ot_layout_script_get_language_tags(face, HB_OT_TAG_GSUB, script, 0, nullptr, nullptr);
            for (unsigned language = 0; language <= languages; ++language) {
                const unsigned index = language == languages ? HB_OT_LAYOUT_DEFAULT_LANGUAGE_INDEX : language;
                unsigned feature = 0;
                if (!hb_ot_layout_language_get_required_feature_index(face, HB_OT_TAG_GSUB, script, index, &feature))
                    continue;
                std::vector<unsigned> indexes(
                    hb_ot_layout_feature_get_lookups(face, HB_OT_TAG_GSUB, feature, 0, nullptr, nullptr));
                unsigned found = static_cast<unsigned>(indexes.size());
                hb_ot_layout_feature_get_lookups(face, HB_OT_TAG_GSUB, feature, 0, &found, indexes.data());
                for (unsigned lookup : indexes) hb_set_add(lookups, lookup);
            }
        }
    }

    QRawFont font;
    hb_face_t* face = nullptr;
    hb_set_t* touched = nullptr;
    bool isolating = false;
};

FontMeasure::FontMeasure(const QFont& font) : font_(font), metrics_(font), fixedMetrics_(font) {}
FontMeasure::~FontMeasure() = default;
FontMeasure::FontMeasure(FontMeasure&&) noexcept = default;
FontMeasure& FontMeasure::operator=(FontMeasure&&) noexcept = default;

int FontMeasure::Advance(QStringView character) {
    if (character.size() != 1) return metrics_.horizontalAdvance(character.toString());
    const auto found = advances_.try_emplace(character[0].unicode(), 0);
    if (found.second) found.first->second = metrics_.horizontalAdvance(character[0]);
    return found.first->second;
}

int FontMeasure::Width(QStringView text) {
    if (const std::optional<int64_t> sum = SumWithoutShaping(text)) return Round(*sum);
    ++shapedStrings_;
    return metrics_.horizontalAdvance(text.toString());
}

int64_t FontMeasure::ShapedFixed(QStringView text) {
    const std::u16string_view key(reinterpret_cast<const char16_t*>(text.data()), size_t(text.size()));
    const auto found = shaped_.find(key);
    if (found != shaped_.end()) return found->second;
    // The bound only keeps a pathological entry from growing the table
    // without end.
    if (shaped_.size() > 50000) shaped_.clear();
    ++shapedStrings_;
    // QFontMetricsF gives Qt's fixed-point width unrounded, in 64ths.
    const auto fixed = static_cast<int64_t>(std::llround(fixedMetrics_.horizontalAdvance(text.toString()) * 64));
    shaped_.emplace(key, fixed);
    return fixed;
}

// The glyph Qt shapes for the character at `position` of `text`, and the
// font it comes from; null when it is not a single glyph. A character that
// extends the cluster before it (a half-width sound mark) is found as the
// last glyph of a run holding one glyph for each character.
FontMeasure::Engine* FontMeasure::EngineOf(const QString& text, int position, uint32_t* glyph) {
    QTextLayout layout(text, font_);
    layout.beginLayout();
    layout.createLine().setLineWidth(1e6);
    layout.endLayout();
    QList<QGlyphRun> runs = layout.glyphRuns(position, 1);
    qsizetype index = 0;
    if (runs.size() != 1 || runs[0].glyphIndexes().size() != 1) {
        runs = layout.glyphRuns();
        if (runs.size() != 1 || runs[0].glyphIndexes().size() != text.size()) return nullptr;
        index = position;
    }
    *glyph = runs[0].glyphIndexes()[index];
    const QRawFont raw = runs[0].rawFont();
    for (const std::unique_ptr<Engine>& engine : engines_)
        if (engine->font == raw) return engine.get();
    engines_.push_back(std::make_unique<Engine>(raw));
    return engines_.back().get();
}

// What a character shaped in `script` is drawn with decides whether its
// advance holds everywhere. A character of no script of its own takes the
// script of the item it stands in, and with it, possibly, another font:
// it is looked at after `scriptSource`, a character of that script.
const FontMeasure::CharFacts& FontMeasure::Facts(QChar character, int script, QChar scriptSource) {
    const uint32_t key = uint32_t(script) << 16 | character.unicode();
    const auto [found, added] = facts_.try_emplace(key);
    CharFacts& facts = found->second;
    if (!added || !Simple(character)) return facts;
    const bool borrowed = !Strong(character) && script > QChar::Script_Common;
    const QString text = borrowed ? QString(scriptSource) + character : QString(character);
    uint32_t glyph = 0;
    const Engine* engine = EngineOf(text, borrowed ? 1 : 0, &glyph);
    if (!engine || !engine->IsBase(glyph)) return facts;
    facts.usable = true;
    facts.isolated = engine->Isolates(glyph);
    // Beside a character of another font, or an untouched glyph of the same
    // one, the character's advance is what the pair adds.
    if (facts.isolated) facts.advance = ShapedFixed(text) - (borrowed ? ShapedFixed(text.left(1)) : 0);
    return facts;
}

// The width of `text` in 64ths of a pixel, as the sum of the advances of its
// isolated characters and the shaped widths of the stretches between them;
// nullopt when the string must be shaped whole. Each stretch starts where
// its script is settled as in the whole string: at a character with a
// script of its own, or at the start.
std::optional<int64_t> FontMeasure::SumWithoutShaping(QStringView text) {
    const qsizetype size = text.size();
    if (size == 0 || size > kLongestSummed) return size == 0 ? std::optional<int64_t>(0) : std::nullopt;
    // Qt's itemizer: characters without a script of their own take the
    // script before them, the leading ones the first script after them.
    std::vector<QChar::Script> own(size);
    std::vector<qsizetype> source(size, -1);
    for (qsizetype at = 0, current = -1; at < size; ++at) {
        own[at] = text[at].script();
        if (own[at] > QChar::Script_Common && (current < 0 || own[at] != own[current])) {
            if (current < 0) std::fill(source.begin(), source.begin() + at, at);
            current = at;
        }
        source[at] = current;
    }
    const auto strong = [&](qsizetype at) { return own[at] > QChar::Script_Common; };
    std::vector<const CharFacts*> facts(size);
    for (qsizetype at = 0; at < size; ++at) {
        const qsizetype from = source[at] < 0 ? at : source[at];
        facts[at] = &Facts(text[at], source[at] < 0 ? QChar::Script_Common : own[from], text[from]);
        if (!facts[at]->usable) return std::nullopt;
    }
    struct Stretch {
        qsizetype begin, end;
    };
    std::vector<Stretch> stretches;
    std::vector<int64_t> before(size + 1, 0);  // the sum before a character or stretch
    int64_t sum = 0;
    for (qsizetype at = 0; at < size;) {
        if (facts[at]->isolated) {
            before[at] = sum;
            sum += facts[at]->advance;
            ++at;
            continue;
        }
        before[at] = sum;
        qsizetype begin = at;
        qsizetype end = at + 1;
        if (!strong(at) && source[at] > at) {
            begin = 0;  // all before it take their script from after it too
            end = source[at] + 1;
        } else if (!strong(at) && source[at] >= 0) {
            begin = source[at];
        }
        while (!stretches.empty() && begin < stretches.back().end) {
            begin = std::min(begin, stretches.back().begin);
            stretches.pop_back();
        }
        while (end < size && !facts[end]->isolated) ++end;
        sum = before[begin] + ShapedFixed(text.mid(begin, end - begin));
        stretches.push_back({begin, end});
        at = end;
    }
    return sum;
}

RunFit FontMeasure::FitPrefix(QStringView text, int width) {
    if (width <= 0) return {};
    // The characters' own advances say about where the line ends, so that
    // only the prefixes next to that point are measured; their measure, as
    // drawn, decides, and is the width of the piece.
    const auto size = static_cast<int>(std::min<qsizetype>(text.size(), qsizetype{width} + 1));
    const auto next = [&](int at) { return at + (text[at].isHighSurrogate() && at + 1 < text.size() ? 2 : 1); };
    const auto previous = [&](int at) {
        return at - (at >= 2 && text[at - 1].isLowSurrogate() && text[at - 2].isHighSurrogate() ? 2 : 1);
    };
    const auto measure = [&](int count) { return Width(text.left(count)); };
    int count = 0;
    for (int sum = 0; count < size;) {
        const int after = next(count);
        sum += Advance(text.mid(count, after - count));
        if (sum > width || after > size) break;
        count = after;
    }
    RunFit fit{count, measure(count)};
    while (fit.count > 0 && fit.width > width) fit = {previous(fit.count), measure(previous(fit.count))};
    while (fit.count < size && next(fit.count) <= size) {
        const int wider = measure(next(fit.count));
        if (wider > width) break;
        fit = {next(fit.count), wider};
    }
    return fit;
}

}  // namespace eb
