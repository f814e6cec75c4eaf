#include "Codes.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <iterator>

namespace eb {
// An iconv conversion descriptor that closes itself.
class Converter {
public:
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Converter() {
        if (valid()) iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // Converts `input` in full. At each sequence iconv cannot convert it calls
    // `skip(position)`, which appends a stand-in to `output` and answers how
    // many input bytes to step over.
    template <typename Skip>
    void Convert(std::string_view input, std::string& output, Skip skip) {
        char buffer[1024];
        size_t position = 0;
        while (position < input.size()) {
            char* in = const_cast<char*>(input.data()) + position;
            size_t inLeft = input.size() - position;
            char* out = buffer;
            size_t outLeft = sizeof buffer;
            const size_t result = iconv(handle_, &in, &inLeft, &out, &outLeft);
            const int error = errno;
            output.append(buffer, static_cast<size_t>(out - buffer));
            position = input.size() - inLeft;
            if (result == static_cast<size_t>(-1) && error != E2BIG) {
                position += skip(position);
                iconv(handle_, nullptr, nullptr, nullptr, nullptr);
            }
        }
    }

private:
    iconv_t handle_;
};

namespace {

constexpr bool IsLeadByte(uint8_t byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

constexpr bool IsTrailByte(uint8_t byte) {
    return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

constexpr bool IsJisByte(unsigned byte) {
    return byte >= 0x21 && byte <= 0x7E;
}

// Full-width forms of the printable ASCII bytes 0x20-0x7E. The quotes, the
// backslash, the grave accent and the tilde take the forms Japanese text uses
// for them (”, ’, ￥, ‘, ￣) rather than the literal full-width ASCII shapes.
constexpr uint16_t HalfToFullTable[] = {
    0x8140, 0x8149, 0x8168, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166,  // space ! " # $ % & '
    0x8169, 0x816A, 0x8196, 0x817B, 0x8143, 0x817C, 0x8144, 0x815E,  // ( ) * + , - . /
    0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256,  // 0-7
    0x8257, 0x8258, 0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148,  // 8 9 : ; < = > ?
    0x8197, 0x8260, 0x8261, 0x8262, 0x8263, 0x8264, 0x8265, 0x8266,  // @ A-G
    0x8267, 0x8268, 0x8269, 0x826A, 0x826B, 0x826C, 0x826D, 0x826E,  // H-O
    0x826F, 0x8270, 0x8271, 0x8272, 0x8273, 0x8274, 0x8275, 0x8276,  // P-W
    0x8277, 0x8278, 0x8279, 0x816D, 0x818F, 0x816E, 0x814F, 0x8151,  // X Y Z [ \ ] ^ _
    0x8165, 0x8281, 0x8282, 0x8283, 0x8284, 0x8285, 0x8286, 0x8287,  // ` a-g
    0x8288, 0x8289, 0x828A, 0x828B, 0x828C, 0x828D, 0x828E, 0x828F,  // h-o
    0x8290, 0x8291, 0x8292, 0x8293, 0x8294, 0x8295, 0x8296, 0x8297,  // p-w
    0x8298, 0x8299, 0x829A, 0x816F, 0x8162, 0x8170, 0x8150,          // x y z { | } ~
};
static_assert(std::size(HalfToFullTable) == 0x7E - 0x20 + 1);

// A run of `span` consecutive full-width codes, starting at `first`, that all
// narrow to the half-width byte `half` (a kana with its voiced forms).
struct KanaWidth {
    uint8_t half;
    uint8_t span;
    uint16_t first;
};

constexpr KanaWidth KanaWidthTable[] = {
    // Katakana ァ (0x8340) ... ヶ (0x8396); 0x837F is not a code.
    {0xA7, 1, 0x8340}, {0xB1, 1, 0x8341}, {0xA8, 1, 0x8342}, {0xB2, 1, 0x8343},  // ァアィイ
    {0xA9, 1, 0x8344}, {0xB3, 1, 0x8345}, {0xAA, 1, 0x8346}, {0xB4, 1, 0x8347},  // ゥウェエ
    {0xAB, 1, 0x8348}, {0xB5, 1, 0x8349},                                        // ォオ
    {0xB6, 2, 0x834A}, {0xB7, 2, 0x834C}, {0xB8, 2, 0x834E}, {0xB9, 2, 0x8350},  // カキクケ
    {0xBA, 2, 0x8352},                                                           // コ
    {0xBB, 2, 0x8354}, {0xBC, 2, 0x8356}, {0xBD, 2, 0x8358}, {0xBE, 2, 0x835A},  // サシスセ
    {0xBF, 2, 0x835C},                                                           // ソ
    {0xC0, 2, 0x835E}, {0xC1, 2, 0x8360}, {0xAF, 1, 0x8362}, {0xC2, 2, 0x8363},  // タチッツ
    {0xC3, 2, 0x8365}, {0xC4, 2, 0x8367},                                        // テト
    {0xC5, 1, 0x8369}, {0xC6, 1, 0x836A}, {0xC7, 1, 0x836B}, {0xC8, 1, 0x836C},  // ナニヌネ
    {0xC9, 1, 0x836D},                                                           // ノ
    {0xCA, 3, 0x836E}, {0xCB, 3, 0x8371}, {0xCC, 3, 0x8374}, {0xCD, 3, 0x8377},  // ハヒフヘ
    {0xCE, 3, 0x837A},                                                           // ホ
    {0xCF, 1, 0x837D}, {0xD0, 1, 0x837E}, {0xD1, 1, 0x8380}, {0xD2, 1, 0x8381},  // マミムメ
    {0xD3, 1, 0x8382},                                                           // モ
    {0xAC, 1, 0x8383}, {0xD4, 1, 0x8384}, {0xAD, 1, 0x8385}, {0xD5, 1, 0x8386},  // ャヤュユ
    {0xAE, 1, 0x8387}, {0xD6, 1, 0x8388},                                        // ョヨ
    {0xD7, 1, 0x8389}, {0xD8, 1, 0x838A}, {0xD9, 1, 0x838B}, {0xDA, 1, 0x838C},  // ラリルレ
    {0xDB, 1, 0x838D},                                                           // ロ
    {0xDC, 2, 0x838E}, {0xB2, 1, 0x8390}, {0xB4, 1, 0x8391}, {0xA6, 1, 0x8392},  // ヮワ ヰヱヲ
    {0xDD, 1, 0x8393}, {0xB3, 1, 0x8394}, {0xB6, 1, 0x8395}, {0xB9, 1, 0x8396},  // ンヴヵヶ
    // Hiragana ぁ (0x829F) ... ん (0x82F1).
    {0xA7, 1, 0x829F}, {0xB1, 1, 0x82A0}, {0xA8, 1, 0x82A1}, {0xB2, 1, 0x82A2},  // ぁあぃい
    {0xA9, 1, 0x82A3}, {0xB3, 1, 0x82A4}, {0xAA, 1, 0x82A5}, {0xB4, 1, 0x82A6},  // ぅうぇえ
    {0xAB, 1, 0x82A7}, {0xB5, 1, 0x82A8},                                        // ぉお
    {0xB6, 2, 0x82A9}, {0xB7, 2, 0x82AB}, {0xB8, 2, 0x82AD}, {0xB9, 2, 0x82AF},  // かきくけ
    {0xBA, 2, 0x82B1},                                                           // こ
    {0xBB, 2, 0x82B3}, {0xBC, 2, 0x82B5}, {0xBD, 2, 0x82B7}, {0xBE, 2, 0x82B9},  // さしすせ
    {0xBF, 2, 0x82BB},                                                           // そ
    {0xC0, 2, 0x82BD}, {0xC1, 2, 0x82BF}, {0xAF, 1, 0x82C1}, {0xC2, 2, 0x82C2},  // たちっつ
    {0xC3, 2, 0x82C4}, {0xC4, 2, 0x82C6},                                        // てと
    {0xC5, 1, 0x82C8}, {0xC6, 1, 0x82C9}, {0xC7, 1, 0x82CA}, {0xC8, 1, 0x82CB},  // なにぬね
    {0xC9, 1, 0x82CC},                                                           // の
    {0xCA, 3, 0x82CD}, {0xCB, 3, 0x82D0}, {0xCC, 3, 0x82D3}, {0xCD, 3, 0x82D6},  // はひふへ
    {0xCE, 3, 0x82D9},                                                           // ほ
    {0xCF, 1, 0x82DC}, {0xD0, 1, 0x82DD}, {0xD1, 1, 0x82DE}, {0xD2, 1, 0x82DF},  // まみむめ
    {0xD3, 1, 0x82E0},                                                           // も
    {0xAC, 1, 0x82E1}, {0xD4, 1, 0x82E2}, {0xAD, 1, 0x82E3}, {0xD5, 1, 0x82E4},  // ゃやゅゆ
    {0xAE, 1, 0x82E5}, {0xD6, 1, 0x82E6},                                        // ょよ
    {0xD7, 1, 0x82E7}, {0xD8, 1, 0x82E8}, {0xD9, 1, 0x82E9}, {0xDA, 1, 0x82EA},  // らりるれ
    {0xDB, 1, 0x82EB},                                                           // ろ
    {0xDC, 2, 0x82EC}, {0xB2, 1, 0x82EE}, {0xB4, 1, 0x82EF}, {0xA6, 1, 0x82F0},  // ゎわ ゐゑを
    {0xDD, 1, 0x82F1},                                                           // ん
    // Space and punctuation.
    {0x20, 1, 0x8140}, {0xA1, 1, 0x8142}, {0xA2, 1, 0x8175}, {0xA3, 1, 0x8176},  // 　。「」
    {0xA4, 1, 0x8141}, {0xA5, 1, 0x8145}, {0xB0, 1, 0x815B}, {0xDE, 1, 0x814A},  // 、・ー゛
    {0xDF, 1, 0x814B},                                                           // ゜
};
static_assert(std::size(KanaWidthTable) == 126);

constexpr size_t kKatakanaEntries = 60;
constexpr size_t kHiraganaEntries = 57;

// True when entries [begin, end) cover `first`..`last` exactly, run after run,
// stepping over the non-code trail byte 0x7F. Catches a wrong span or a
// skipped kana when the table is edited.
constexpr bool TilesRange(size_t begin, size_t end, uint16_t first, uint16_t last) {
    uint16_t next = first;
    for (size_t i = begin; i < end; ++i) {
        if ((next & 0xFF) == 0x7F) ++next;
        if (KanaWidthTable[i].first != next) return false;
        next = static_cast<uint16_t>(next + KanaWidthTable[i].span);
    }
    return next == last + 1;
}
static_assert(TilesRange(0, kKatakanaEntries, 0x8340, 0x8396));
static_assert(TilesRange(kKatakanaEntries, kKatakanaEntries + kHiraganaEntries, 0x829F, 0x82F1));

// Each hiragana narrows exactly like the katakana in the same place of the table.
constexpr bool HiraganaMatchKatakana() {
    for (size_t i = 0; i < kHiraganaEntries; ++i) {
        const KanaWidth& katakana = KanaWidthTable[i];
        const KanaWidth& hiragana = KanaWidthTable[kKatakanaEntries + i];
        if (katakana.half != hiragana.half || katakana.span != hiragana.span) return false;
    }
    return true;
}
static_assert(HiraganaMatchKatakana());

constexpr uint8_t kHalfWidthWa = 0xDC;
constexpr uint16_t kFullWidthWa = 0x838F;
constexpr uint16_t kLastKanaWidthCode = 0x8396;

// The full-width forms that a half-width span of text narrows: space,
// digits, letters and ASCII punctuation. Kana are not among them.
struct CodeRange {
    uint16_t first;
    uint16_t last;
};

constexpr CodeRange kHalfWidthSpanForms[] = {
    {0x8140, 0x8140}, {0x8143, 0x8144}, {0x8146, 0x8149}, {0x814F, 0x8151}, {0x815E, 0x815E},
    {0x8166, 0x8166}, {0x8168, 0x816A}, {0x816D, 0x8170}, {0x817B, 0x817C}, {0x8181, 0x8181},
    {0x8183, 0x8184}, {0x818F, 0x8190}, {0x8193, 0x8197}, {0x824F, 0x829A},
};

constexpr uint16_t kReplacementCharacter = 0xFFFD;
constexpr char16_t kKatakanaMiddleDot = u'\u30FB';

void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t code) {
    if (code < 0x10000) {
        out += static_cast<char16_t>(code);
    } else {
        code -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (code >> 10));
        out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    }
}

constexpr bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// One UTF-8 sequence decoded from the front of a string: the character (or
// U+FFFD) and how many bytes it used. An ill-formed sequence gives one U+FFFD
// for its longest valid-looking beginning, so the bytes after it are read anew.
struct Utf8Step {
    char32_t code;
    size_t length;
};

Utf8Step DecodeUtf8(std::string_view text) {
    const auto lead = static_cast<uint8_t>(text[0]);
    if (lead < 0x80) return {lead, 1};
    size_t length = 0;
    char32_t code = 0;
    // The allowed range of the second byte shuts out overlong forms,
    // surrogates and values past U+10FFFF.
    uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {kReplacementCharacter, 1};
    }
    for (size_t i = 1; i < length; ++i) {
        if (i >= text.size()) return {kReplacementCharacter, i};
        const auto byte = static_cast<uint8_t>(text[i]);
        if (byte < low || byte > high) return {kReplacementCharacter, i};
        code = (code << 6) | (byte & 0x3F);
        low = 0x80, high = 0xBF;
    }
    return {code, length};
}

std::u16string FromUtf16le(std::string_view bytes) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                      (static_cast<uint8_t>(bytes[i + 1]) << 8));
    }
    return text;
}

std::string ToUtf16le(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

constexpr uint16_t JisOfSjis(uint16_t sjis) {
    const uint8_t lead = sjis >> 8;
    const uint8_t trail = sjis & 0xFF;
    if (!IsLeadByte(lead) || !IsTrailByte(trail)) return 0;
    const unsigned k = lead <= 0x9F ? lead - 0x81u : lead - 0xC1u;
    unsigned row = 0;
    unsigned cell = 0;
    if (trail >= 0x9F) {
        row = 2 * k + 0x22;
        cell = trail - 0x7Eu;
    } else {
        row = 2 * k + 0x21;
        cell = trail < 0x7F ? trail - 0x1Fu : trail - 0x20u;
    }
    if (!IsJisByte(row) || !IsJisByte(cell)) return 0;
    return static_cast<uint16_t>(row << 8 | cell);
}

// The JIS pairs of the printable ASCII bytes in their full-width forms, for
// search words typed in ASCII.
constexpr auto kAsciiJisTable = [] {
    std::array<uint16_t, std::size(HalfToFullTable)> table{};
    for (size_t i = 0; i < table.size(); ++i) table[i] = JisOfSjis(HalfToFullTable[i]);
    return table;
}();

void AppendPair(std::string& out, uint16_t code) {
    out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
}

}  // namespace

uint16_t JisToSjis(uint16_t jis) {
    const unsigned row = jis >> 8;
    const unsigned cell = jis & 0xFF;
    if (!IsJisByte(row) || !IsJisByte(cell)) return 0;
    const unsigned k = (row - 0x21) / 2;
    const unsigned lead = k + 0x81 + (k >= 31 ? 0x40 : 0);
    unsigned trail;
    if (row % 2 == 0) {
        trail = cell + 0x7E;
    } else {
        trail = cell < 0x60 ? cell + 0x1F : cell + 0x20;
    }
    return static_cast<uint16_t>(lead << 8 | trail);
}

uint16_t SjisToJis(uint16_t sjis) { return JisOfSjis(sjis); }

uint16_t HalfToFull(uint8_t byte) {
    if (byte >= 0x20 && byte <= 0x7E) return HalfToFullTable[byte - 0x20];
    // ﾜ stands for ワ; the table's first ﾜ run begins with the small ヮ.
    if (byte == kHalfWidthWa) return kFullWidthWa;
    if (byte >= 0xA1 && byte <= 0xDF) {
        for (const KanaWidth& entry : KanaWidthTable) {
            if (entry.half == byte) return entry.first;
        }
    }
    return byte;
}

uint16_t FullToHalf(uint16_t sjis) {
    for (size_t i = 0; i < std::size(HalfToFullTable); ++i) {
        if (HalfToFullTable[i] == sjis) return static_cast<uint16_t>(0x20 + i);
    }
    if (sjis > kLastKanaWidthCode) return sjis;
    for (const KanaWidth& entry : KanaWidthTable) {
        if ((entry.first >> 8) == (sjis >> 8) && sjis >= entry.first && sjis - entry.first < entry.span) {
            return entry.half;
        }
    }
    return sjis;
}

bool IsHalfWidthSpanForm(uint16_t sjis) {
    for (const CodeRange& range : kHalfWidthSpanForms) {
        if (sjis >= range.first && sjis <= range.last) return true;
    }
    return false;
}

uint16_t FixedJisCode(char16_t c) {
    constexpr uint16_t kHiraganaSmallA = 0x2421;
    constexpr uint16_t kKatakanaSmallA = 0x2521;
    constexpr uint16_t kAlphanumericRow = 0x2300;  // the cells are the ASCII codes
    constexpr char16_t kFullWidthOffset = 0xFEE0;  // U+FF01-FF5E are ASCII 0x21-0x7E widened
    if (c >= 0x20 && c <= 0x7E) return kAsciiJisTable[c - 0x20];
    if (c >= u'ぁ' && c <= u'ん') return static_cast<uint16_t>(kHiraganaSmallA + (c - u'ぁ'));
    if (c >= u'ァ' && c <= u'ヶ') return static_cast<uint16_t>(kKatakanaSmallA + (c - u'ァ'));
    if (c == u'ー') return 0x213C;
    if (c == u'\u3000') return 0x2121;
    const bool alphanumeric = (c >= u'０' && c <= u'９') || (c >= u'Ａ' && c <= u'Ｚ') || (c >= u'ａ' && c <= u'ｚ');
    if (alphanumeric) return static_cast<uint16_t>(kAlphanumericRow | (c - kFullWidthOffset));
    return 0;
}

std::optional<std::string> SjisStringToJis(std::string_view sjis) {
    std::string jis;
    jis.reserve(sjis.size() * 2);
    for (size_t i = 0; i < sjis.size(); ++i) {
        const auto byte = static_cast<uint8_t>(sjis[i]);
        if (byte < 0x20) {
            jis += static_cast<char>(byte);
            continue;
        }
        uint16_t code;
        if (IsLeadByte(byte)) {
            if (i + 1 >= sjis.size()) return std::nullopt;
            code = static_cast<uint16_t>(byte << 8 | static_cast<uint8_t>(sjis[++i]));
        } else {
            code = HalfToFull(byte);
        }
        const uint16_t converted = SjisToJis(code);
        if (converted == 0) return std::nullopt;
        AppendPair(jis, converted);
    }
    return jis;
}

std::optional<std::string> JisStringToSjis(std::string_view jis) {
    jis = jis.substr(0, jis.find('\0'));
    std::string sjis;
    sjis.reserve(jis.size());
    for (size_t i = 0; i + 1 < jis.size(); i += 2) {
        const uint16_t code = static_cast<uint16_t>(static_cast<uint8_t>(jis[i]) << 8 | static_cast<uint8_t>(jis[i + 1]));
        const uint16_t converted = JisToSjis(code);
        if (converted == 0) return std::nullopt;
        AppendPair(sjis, converted);
    }
    return sjis;
}

std::u16string ToUtf16(std::string_view sjis) {
    Converter converter("UTF-16LE", "CP932");
    if (!converter.valid()) return std::u16string(sjis.size(), kKatakanaMiddleDot);
    std::string utf16le;
    converter.Convert(sjis, utf16le, [&](size_t position) -> size_t {
        utf16le += static_cast<char>(kKatakanaMiddleDot & 0xFF);
        utf16le += static_cast<char>(kKatakanaMiddleDot >> 8);
        // A lead byte with a proper trail byte is one unmapped character.
        const bool pair = position + 1 < sjis.size() && IsLeadByte(static_cast<uint8_t>(sjis[position])) &&
                          IsTrailByte(static_cast<uint8_t>(sjis[position + 1]));
        return pair ? 2 : 1;
    });
    return FromUtf16le(utf16le);
}

std::string ToSjis(std::u16string_view text, bool* lossy) { return SjisEncoder().Encode(text, lossy); }

SjisEncoder::SjisEncoder() : converter_(std::make_unique<Converter>("CP932", "UTF-16LE")) {}
SjisEncoder::~SjisEncoder() = default;

std::string SjisEncoder::Encode(std::u16string_view text, bool* lossy) {
    if (lossy) *lossy = false;
    const std::string utf16le = ToUtf16le(text);
    std::string sjis;
    auto replace = [&](size_t position) -> size_t {
        sjis += '?';
        if (lossy) *lossy = true;
        // A surrogate pair is one character; a lone surrogate is one unit.
        const size_t unit = position / 2;
        const bool pair = unit + 1 < text.size() && IsHighSurrogate(text[unit]) && IsLowSurrogate(text[unit + 1]);
        return pair ? 4 : 2;
    };
    if (!converter_->valid()) {
        for (size_t position = 0; position < utf16le.size();) position += replace(position);
        return sjis;
    }
    converter_->Convert(utf16le, sjis, replace);
    return sjis;
}

void UppercaseAscii(std::string& sjis) {
    for (size_t i = 0; i < sjis.size(); ++i) {
        const auto byte = static_cast<uint8_t>(sjis[i]);
        if (IsLeadByte(byte)) {
            ++i;  // the trail byte may look like a-z but belongs to the pair
        } else if (byte >= 'a' && byte <= 'z') {
            sjis[i] = static_cast<char>(byte - 'a' + 'A');
        }
    }
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00));
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            AppendUtf8(out, kReplacementCharacter);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const Utf8Step step = DecodeUtf8(text);
        AppendUtf16(out, step.code);
        text.remove_prefix(step.length);
    }
    return out;
}

bool IsValidUtf8(std::string_view text) {
    constexpr std::string_view kEncodedReplacement = "\xEF\xBF\xBD";
    while (!text.empty()) {
        const Utf8Step step = DecodeUtf8(text);
        if (step.code == kReplacementCharacter && !text.starts_with(kEncodedReplacement)) return false;
        text.remove_prefix(step.length);
    }
    return true;
}

}  // namespace eb
