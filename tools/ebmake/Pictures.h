#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Pictures for books: monochrome bitmaps that live in a subbook's text file,
// and the graphics file that holds its colour pictures (Windows bitmaps and
// JPEG streams). Entry text points at them with {mono}, {bmp} and {jpeg}.
namespace ebmake {

// A monochrome bitmap as the text file stores it: rows top first, 1 bit a
// pixel, most significant bit first, 1 for ink, each row padded to a byte.
struct MonoPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bytes;
};

// Rows drawn with '#' for ink and anything else for paper; the picture is as
// wide as the longest row.
MonoPicture MakeMonoPicture(const std::vector<std::string>& rows);

// A 24-bit Windows bitmap file of `width` × `height` pixels given as 0xRRGGBB,
// row by row from the top.
std::vector<uint8_t> MakeBmpFile(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels);

// A graphics file built picture by picture. Each Add returns the position
// that entry text names.
class GraphicsFile {
public:
    // A bitmap file stored behind its 8-byte label ("data" and its length).
    uint32_t AddBmp(const std::vector<uint8_t>& bmpFile);
    // A JPEG stream stored as it is.
    uint32_t AddJpeg(const std::vector<uint8_t>& jpegStream);
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Writes an EPWING subbook's graphics file, DIRECTORY/DATA/FILE, inside the
// book at `bookDirectory`; the book names it with its extended graphics file
// name.
void WriteGraphicsFile(const std::filesystem::path& bookDirectory, const std::string& subbookDirectory,
                       const std::string& fileName, const GraphicsFile& graphics);

}  // namespace ebmake
