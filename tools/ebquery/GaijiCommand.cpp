// ebquery gaiji: one external character as rows of # and dots.
#include <charconv>
#include <cstdio>
#include <string_view>

#include "BookChoice.h"
#include "Commands.h"
#include "Gaiji.h"

namespace ebquery {
namespace {

// Parses a base-16 code with an optional 0x or 0X prefix. For example, "0xA121" and "a121" both
// give 0xA121. The result is nullopt for an empty string, a bare "0x", a trailing non-hex
// character ("A12G"), a sign, or a value above 0xFFFF, because from_chars reports that as out of
// range.
std::optional<uint16_t> HexCode(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    uint16_t code = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code, 16);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return code;
}

// Prints the glyph as it is stored, but with ink as "#": the block keeps
// rows inverted, ready to be drawn over the background.
void PrintGlyph(const eb::GaijiGlyph& glyph) {
    // rows is packed row by row, with bytesPerRow bytes per row. Within each byte the most
    // significant bit is the leftmost pixel.
    for (int row = 0; row < glyph.height; ++row) {
        std::string line;
        for (int byte = 0; byte < glyph.bytesPerRow; ++byte) {
            const uint8_t bits = glyph.rows[size_t(row * glyph.bytesPerRow + byte)];
            // A set bit prints '.' and a clear bit prints '#'. For example, the byte 0xF0 prints
            // "....####".
            for (int bit = 0; bit < 8; ++bit) line += (bits & (0x80 >> bit)) ? '.' : '#';
        }
        std::puts(line.c_str());
    }
    // The advance is printed on its own after the last row.
    std::printf("advance %d\n", glyph.advance);
}

void Declare(QCommandLineParser& parser) {
    DeclareBook(parser);
    // --size takes a value. --narrow and --wide are flags, and Run rejects them together.
    parser.addOption({"size", "", "N"});
    parser.addOption({"narrow", ""});
    parser.addOption({"wide", ""});
}

int Run(Invocation& invocation) {
    // Needs both operands, the directory and the code. The code is checked before any book is
    // opened.
    const std::vector<std::string> operands = invocation.Operands({"DIR", "CODE"}, 2);
    const std::optional<uint16_t> code = HexCode(operands[1]);
    if (!code)
        invocation.Fail(invocation.Say("CODE is a hexadecimal character code such as A121, not '%1'",
                                       "CODE には A121 のような16進の文字コードを指定してください ('%1' は使えません)",
                                       {operands[1]}));
    if (invocation.Has("narrow") && invocation.Has("wide"))
        invocation.Fail(invocation.Say("give --narrow or --wide, not both", "--narrow と --wide のどちらか一方を指定してください"));
    // The size is limited to the range 1 to kLargestGaijiSize, and kDefaultGaijiSize is used when
    // --size is missing.
    const int size = invocation.Number("size", eb::kDefaultGaijiSize, 1, eb::kLargestGaijiSize);
    // Wide is the default: only --narrow turns it off, and --wide alone changes nothing.
    const bool wide = !invocation.Has("narrow");
    eb::BookContext context(invocation.notifier());
    // FindGaijiBlock below takes no size of its own, so the size is set on the context before the
    // subbook is opened and the block is looked up.
    eb::SetGaijiSize(context, size);
    eb::Book book(context);
    const int index = OpenSubbook(invocation, context, book, operands[0]);
    const std::vector<uint8_t>* block = context.gaiji.FindGaijiBlock(index);
    // With no gaiji block for the subbook, the result is nullopt and the command takes the same
    // "no glyph" path as for a missing code. The subbook's isLatin flag goes to FindGlyph together
    // with the code.
    const auto glyph = block ? eb::FindGlyph(*block, *code, wide, context.subbooks.Get(index)->isLatin()) : std::nullopt;
    if (!glyph) {
        char hex[8];
        // Prints the code as at least four uppercase hex digits, so 0x21 becomes "0021". The
        // eight-byte buffer holds four digits and the terminator.
        std::snprintf(hex, sizeof hex, "%04X", *code);
        // A missing glyph exits with kExitNothing rather than the error status, which matches the
        // help's exit status 1.
        invocation.Fail(wide ? invocation.Say("no wide glyph for %1", "%1 の全角外字はありません", {hex})
                             : invocation.Say("no narrow glyph for %1", "%1 の半角外字はありません", {hex}),
                        kExitNothing);
    }
    PrintGlyph(*glyph);
    return kExitDone;
}

}  // namespace

const Command kGaijiCommand = {
    "gaiji",
    "gaiji DIR --book B [--size N] [--narrow|--wide] CODE",
    {"print an external character's glyph", "外字のグリフを表示します"},
    {
        "Prints the external character CODE (hexadecimal, such as A121) of subbook B\n"
        "as rows of # (ink) and . (background), then its advance width.\n"
        "\n"
        "  --book B   the subbook: its index, title or directory (see books)\n"
        "  --size N   the glyph's height in pixels (default 16)\n"
        "  --narrow   the half-width glyph\n"
        "  --wide     the full-width glyph (the default)\n"
        "\n"
        "Exit status: 0, 1 when the subbook has no such glyph, 2 on errors.\n",
        "サブブック B の外字 CODE (A121 のような16進数) を # (インク) と . (背景) の行で\n"
        "表示し、最後に送り幅を表示します。\n"
        "\n"
        "  --book B   サブブック: 番号、タイトル、フォルダ名 (books を参照)\n"
        "  --size N   グリフの高さ (ピクセル、既定値 16)\n"
        "  --narrow   半角のグリフ\n"
        "  --wide     全角のグリフ (既定)\n"
        "\n"
        "終了コード: 0、その外字がないときは 1、エラーのときは 2。\n"},
    Declare,
    Run,
};

}  // namespace ebquery
