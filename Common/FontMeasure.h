#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QString>
#include <QStringView>

namespace eb {

// How much of a text run fits on a line: the number of leading UTF-16 units
// and their measure.
struct RunFit {
    int count = 0;
    int width = 0;
};

// A font's measures for the layout. Width gives exactly what
// QFontMetrics::horizontalAdvance gives, but shapes as little as it can:
// Qt shapes each run of glyphs of one font on its own, so a character whose
// glyph no substitution or positioning of its font's default features can
// touch has the same advance whatever stands beside it, and a string of such
// characters measures as the sum of their advances. Only the stretches of
// other characters (Latin in a kerning font, kana that compose with sound
// marks) are shaped, each once per layout font.
class FontMeasure {
public:
    explicit FontMeasure(const QFont& font);
    ~FontMeasure();
    FontMeasure(FontMeasure&&) noexcept;
    FontMeasure& operator=(FontMeasure&&) noexcept;

    const QFontMetrics& metrics() const { return metrics_; }

    // The width of `text` as drawn, in whole pixels.
    int Width(QStringView text);
    // The longest prefix of `text` whose width fits in `width` pixels, never
    // splitting a surrogate pair.
    RunFit FitPrefix(QStringView text, int width);

    // Forgets the shaped strings, keeping what is known of the characters.
    void ForgetStrings() { shaped_.clear(); }

    // How many strings were given to Qt's shaper so far.
    long shapedStrings() const { return shapedStrings_; }

private:
    struct Engine;
    struct CharFacts {
        bool usable = false;    // shaped from the character and its font alone
        bool isolated = false;  // its advance holds in every context
        int64_t advance = 0;    // in 64ths of a pixel
    };

    int Advance(QStringView character);
    std::optional<int64_t> SumWithoutShaping(QStringView text);
    int64_t ShapedFixed(QStringView text);
    const CharFacts& Facts(QChar character, int script, QChar scriptSource);
    Engine* EngineOf(const QString& text, int position, uint32_t* glyph);

    QFont font_;
    QFontMetrics metrics_;
    QFontMetricsF fixedMetrics_;
    std::unordered_map<char16_t, int> advances_;
    std::unordered_map<uint32_t, CharFacts> facts_;
    // Looked up by views of the entry's text, without copying it.
    struct ViewHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view text) const { return std::hash<std::u16string_view>()(text); }
    };
    std::unordered_map<std::u16string, int64_t, ViewHash, std::equal_to<>> shaped_;
    std::vector<std::unique_ptr<Engine>> engines_;
    long shapedStrings_ = 0;
};

}  // namespace eb
