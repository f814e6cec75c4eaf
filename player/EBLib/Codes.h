#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Conversions between the book's JIS X 0208 codes, Shift_JIS (code page 932)
// and the UTF-16 of the user interface. JIS strings are byte pairs, row first;
// Shift_JIS codes are held as 16-bit values, lead byte high.
namespace eb {

inline constexpr const char* kInvalidCharacterText = "無効な文字が検出されました";

uint16_t JisToSjis(uint16_t jis);    // 0 when either byte is outside 0x21-0x7E
uint16_t SjisToJis(uint16_t sjis);   // 0 when not a valid JIS X 0208 code
uint16_t HalfToFull(uint8_t byte);   // full-width Shift_JIS form, or the byte unchanged
uint16_t FullToHalf(uint16_t sjis);  // half-width byte, or the code unchanged
// The full-width forms of space, digits, letters and ASCII punctuation: the
// only codes a half-width span of the text shows narrow (kana stay wide).
bool IsHalfWidthSpanForm(uint16_t sjis);

// The JIS pair of a character whose code page 932 form is fixed, so that a
// search word made of such characters needs no converter: printable ASCII
// (widened as SjisStringToJis widens it), full-width digits and letters,
// hiragana, katakana, the long vowel mark and the ideographic space. 0 for
// every other character.
uint16_t FixedJisCode(char16_t c);

// Search words: each character becomes its JIS pair; single bytes below 0x20
// are copied, other single bytes go through HalfToFull first. nullopt when any
// character has no JIS X 0208 form.
std::optional<std::string> SjisStringToJis(std::string_view sjis);
// Titles and text: pairs up to the first zero byte (or the end; an odd last
// byte is ignored). nullopt when a pair is not a JIS X 0208 code.
std::optional<std::string> JisStringToSjis(std::string_view jis);

// Code page 932. Bytes without a mapping become U+30FB.
std::u16string ToUtf16(std::string_view sjis);
// Characters without a code page 932 form become '?' and set *lossy.
std::string ToSjis(std::u16string_view text, bool* lossy = nullptr);

class Converter;
// ToSjis with its converter kept open, for a caller that converts a word on
// every lookup: opening the converter costs more than converting a word.
class SjisEncoder {
public:
    SjisEncoder();
    ~SjisEncoder();
    SjisEncoder(const SjisEncoder&) = delete;
    SjisEncoder& operator=(const SjisEncoder&) = delete;
    std::string Encode(std::u16string_view text, bool* lossy = nullptr);

private:
    std::unique_ptr<Converter> converter_;
};
// a-z to A-Z on single-byte characters; trail bytes of double-byte
// characters are left alone.
void UppercaseAscii(std::string& sjis);

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or
// values past U+10FFFF).
bool IsValidUtf8(std::string_view text);

}  // namespace eb
