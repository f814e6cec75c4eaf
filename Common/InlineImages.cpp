/*
 * Turns pictures stored in book files into QImages: monochrome bit rows, Windows bitmaps and JPEG
 * streams. Each decoder seeks its BookFile to the picture and reads forward. The bitmap path
 * parses both headers and rejects sizes beyond kLargestImageSide, then reads the colour table and
 * pixel rows that follow and converts them to RGB32. The JPEG path scans for the start marker,
 * then runs libjpeg on a heap job whose source pulls 4,096-byte chunks from the file and whose
 * error handler jumps back to a cleanup point. The path overloads open the file, decode and close
 * it.
 */
#include "InlineImages.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "BookFile.h"

namespace eb {
namespace {

constexpr uint32_t kBmpSkip = 8;  // the stored picture starts with 8 bytes of its own
constexpr size_t kBmpFileHeaderSize = 14;
constexpr size_t kBmpInfoHeaderSize = 40;
// Cap on the pixel data a bitmap may claim (64 MiB), checked before the buffer for it is
// allocated.
constexpr uint32_t kLargestBmpData = 64u << 20;
// Size of both the marker-scan buffer and the libjpeg source buffer.
constexpr size_t kJpegChunk = 4096;

// Little-endian reads; the top byte is widened to uint32_t before its 24-bit shift so it never
// lands in the sign bit of int. Bytes 36 00 00 00 give 54.
uint32_t Little32(const uint8_t* at) { return at[0] | at[1] << 8 | at[2] << 16 | uint32_t{at[3]} << 24; }
uint16_t Little16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

// Takes int64_t so the unsigned mono sizes and the signed bitmap sizes both compare without
// wrapping; zero and negative sides fail.
bool PlausibleSize(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kLargestImageSide && height <= kLargestImageSide;
}

// A zero length succeeds without reading, as for the empty colour table of a 24-bit bitmap.
bool ReadAll(BookFile& file, void* destination, uint32_t length) {
    return length == 0 || file.Read(destination, length) == length;
}

// The parts of a bitmap's headers that decoding needs.
struct BmpHeader {
    uint32_t fileSize = 0;
    uint32_t dataOffset = 0;
    int32_t width = 0;
    int32_t height = 0;  // negative: rows stored top first
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;

    // colorsUsed when set for a depth below 16, else 2^bitCount for 8 bits or less, else none. 8
    // bits with colorsUsed 0 gives 256; 4 bits with colorsUsed 10 gives 10; 24 bits gives 0.
    uint32_t TableEntries() const {
        if (colorsUsed != 0 && bitCount < 16) return colorsUsed;
        return bitCount <= 8 ? 1u << bitCount : 0;
    }
    // Checked against the largest side before pixels are read; INT32_MIN stays safe.
    int Rows() const { return static_cast<int>(std::min<int64_t>(height < 0 ? -int64_t{height} : height, INT32_MAX)); }
    // Bytes per stored row, padded to a multiple of four: 10 pixels at 24 bits are 240 bits, (240
    // + 31) / 32 * 4 = 32 bytes.
    size_t Stride() const { return (size_t(width) * bitCount + 31) / 32 * 4; }
};

// Reads the 14-byte file header (size at 2, pixel offset at 10) and the 40-byte info header behind
// it at the usual BITMAPINFOHEADER offsets; nothing is validated here.
BmpHeader ParseBmpHeaders(const uint8_t* bytes) {
    const uint8_t* info = bytes + kBmpFileHeaderSize;
    BmpHeader header;
    header.fileSize = Little32(bytes + 2);
    header.dataOffset = Little32(bytes + 10);
    header.width = static_cast<int32_t>(Little32(info + 4));
    header.height = static_cast<int32_t>(Little32(info + 8));
    header.bitCount = Little16(info + 14);
    header.compression = Little32(info + 16);
    header.colorsUsed = Little32(info + 32);
    return header;
}

// The pixel at column x of a stored row, through the colour table for
// indexed bit counts.
QRgb BmpPixel(const BmpHeader& header, const std::vector<QRgb>& table, const uint8_t* row, int x) {
    switch (header.bitCount) {
        case 1:
        case 4:
        case 8: {
            // Indexed pixels are packed leftmost first: at 4 bits, x = 2 is bit 8 with shift 4,
            // the high nibble of byte 1, and x = 3 has shift 0, the low nibble. An index past the
            // table gives black.
            const int bit = x * header.bitCount;
            const int shift = 8 - header.bitCount - bit % 8;
            const unsigned index = (row[bit / 8] >> shift) & ((1u << header.bitCount) - 1);
            return index < table.size() ? table[index] : qRgb(0, 0, 0);
        }
        case 16: {
            const uint16_t v = Little16(row + 2 * x);
            // Five bits per channel with red highest and bit 15 unused; each is scaled to 0–255,
            // so 31 becomes 255.
            return qRgb((v >> 10 & 31) * 255 / 31, (v >> 5 & 31) * 255 / 31, (v & 31) * 255 / 31);
        }
        // Stored order is blue, green, red; a 32-bit pixel's fourth byte is ignored.
        case 24: return qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        default: return qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
    }
}

// Only uncompressed bitmaps of the six listed depths with at most 256 table entries are decoded;
// the others keep their size but get no image.
bool SupportedBmp(const BmpHeader& header) {
    const uint16_t bits = header.bitCount;
    const bool knownDepth = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    return knownDepth && header.compression == 0 && header.TableEntries() <= 256;
}

QImage BmpPixels(BookFile& file, const BmpHeader& header) {
    // The table is read straight after the headers, four bytes per entry in blue, green, red,
    // unused order.
    std::vector<uint8_t> tableBytes(size_t{header.TableEntries()} * 4);
    if (!ReadAll(file, tableBytes.data(), static_cast<uint32_t>(tableBytes.size()))) return {};
    std::vector<QRgb> table;
    for (size_t at = 0; at < tableBytes.size(); at += 4)
        table.push_back(qRgb(tableBytes[at + 2], tableBytes[at + 1], tableBytes[at]));

    // Guards the unsigned subtraction against a data offset past the file size and caps the
    // buffer; the data is read right after the table, its length taken as fileSize minus
    // dataOffset.
    if (header.fileSize < header.dataOffset || header.fileSize - header.dataOffset > kLargestBmpData) return {};
    std::vector<uint8_t> pixels(header.fileSize - header.dataOffset);
    if (!ReadAll(file, pixels.data(), static_cast<uint32_t>(pixels.size()))) return {};
    const size_t stride = header.Stride();
    // Too few bytes for Rows() rows of the padded stride leaves the picture undecoded rather than
    // reading past the buffer.
    if (pixels.size() < stride * size_t(header.Rows())) return {};

    QImage image(header.width, header.Rows(), QImage::Format_RGB32);
    if (image.isNull()) return {};
    for (int y = 0; y < header.Rows(); ++y) {
        // A positive height stores rows bottom first, so with 3 rows output row 0 comes from
        // stored row 2; a negative height keeps the order.
        const int stored = header.height < 0 ? y : header.Rows() - 1 - y;
        const uint8_t* row = pixels.data() + size_t(stored) * stride;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < header.width; ++x) line[x] = BmpPixel(header, table, row, x);
    }
    return image;
}

// Finds the start-of-image marker at or after `offset` and leaves the file
// on it. The scan stops at the end of the file.
bool SeekToJpegStart(BookFile& file, uint32_t offset) {
    if (file.Seek(static_cast<int32_t>(offset)) < 0) return false;
    uint8_t chunk[kJpegChunk];
    // afterFF carries across chunks, so a marker split between two reads is still found; the seek
    // goes back to the 0xFF byte, which for i = 0 is chunkStart − 1, the last byte of the previous
    // chunk.
    bool afterFF = false;
    int64_t chunkStart = offset;
    for (uint32_t got; (got = file.Read(chunk, sizeof chunk)) > 0; chunkStart += got) {
        for (uint32_t i = 0; i < got; ++i) {
            if (afterFF && chunk[i] == 0xD8) return file.Seek(static_cast<int32_t>(chunkStart + i - 1)) >= 0;
            afterFF = chunk[i] == 0xFF;
        }
    }
    return false;
}

// libjpeg reports fatal errors by calling error_exit, which must not return;
// it jumps back to the decoder, which gives up on the picture.
struct JpegErrors {
    jpeg_error_mgr standard;
    std::jmp_buf recovery;
};

// The casts hold because the libjpeg struct is the first member of JpegErrors and of JpegSource,
// so the pointer libjpeg keeps is the address of the whole struct.
void JumpOnError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->recovery, 1); }
// Drops warnings, such as the premature end that FillBuffer raises.
void KeepQuiet(j_common_ptr, int) {}

// Feeds libjpeg from a book file in 4,096-byte chunks, so compressed books
// give their pictures like plain ones.
struct JpegSource {
    jpeg_source_mgr manager;
    BookFile* file;
    bool anythingRead;
    JOCTET buffer[kJpegChunk];
};

// Reset for each decode so FillBuffer can tell an empty stream from a cut-off one.
void InitSource(j_decompress_ptr info) { reinterpret_cast<JpegSource*>(info->src)->anythingRead = false; }

boolean FillBuffer(j_decompress_ptr info) {
    auto* source = reinterpret_cast<JpegSource*>(info->src);
    uint32_t got = source->file->Read(source->buffer, kJpegChunk);
    // At end of file, a stream with nothing read is fatal; otherwise a warning is raised and an
    // end-of-image marker is supplied so libjpeg finishes with the rows it can decode.
    if (got == 0) {
        if (!source->anythingRead) ERREXIT(info, JERR_INPUT_EMPTY);
        WARNMS(info, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        got = 2;
    }
    source->anythingRead = true;
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = got;
    return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
    jpeg_source_mgr* manager = info->src;
    // Skips across buffers by refilling; a count of zero or below does nothing.
    while (count > static_cast<long>(manager->bytes_in_buffer)) {
        count -= static_cast<long>(manager->bytes_in_buffer);
        FillBuffer(info);
    }
    if (count > 0) {
        manager->next_input_byte += count;
        manager->bytes_in_buffer -= static_cast<size_t>(count);
    }
}

// Nothing to release; the caller owns and closes the file.
void TermSource(j_decompress_ptr) {}

// Everything the decoding touches between setjmp and the last libjpeg call
// lives here, in plain memory, so that a jump back skips no destructor.
struct JpegJob {
    jpeg_decompress_struct info;
    JpegErrors errors;
    JpegSource source;
    unsigned char* pixels;  // malloc'ed RGB rows, top first
    JDIMENSION width;
    // Set once decompression starts and before the pixel buffer exists, so a later failure still
    // leaves the picture's size.
    JDIMENSION height;
};

bool RunJpegJob(JpegJob* job) {
    // The error manager must be in place before jpeg_create_decompress, which can itself fail
    // through it.
    job->info.err = jpeg_std_error(&job->errors.standard);
    job->errors.standard.error_exit = JumpOnError;
    job->errors.standard.emit_message = KeepQuiet;
    // The fields live in heap memory reached through job, not in locals, so after the longjmp they
    // hold what was last written; pixels is null until allocated because the job was calloc'ed.
    if (setjmp(job->errors.recovery)) {
        jpeg_destroy_decompress(&job->info);
        std::free(job->pixels);
        job->pixels = nullptr;
        return false;
    }
    jpeg_create_decompress(&job->info);
    job->source.manager.init_source = InitSource;
    job->source.manager.fill_input_buffer = FillBuffer;
    job->source.manager.skip_input_data = SkipInput;
    job->source.manager.resync_to_restart = jpeg_resync_to_restart;
    job->source.manager.term_source = TermSource;
    // An empty buffer makes libjpeg call FillBuffer for the first bytes.
    job->source.manager.bytes_in_buffer = 0;
    job->source.manager.next_input_byte = nullptr;
    job->info.src = &job->source.manager;

    jpeg_read_header(&job->info, TRUE);
    // Checked before jpeg_start_decompress so an implausible header never gets its buffers.
    if (!PlausibleSize(job->info.image_width, job->info.image_height)) ERREXIT(&job->info, JERR_IMAGE_TOO_BIG);
    job->info.out_color_space = JCS_RGB;
    // Fast integer DCT, trading a little accuracy for speed.
    job->info.dct_method = JDCT_IFAST;
    jpeg_start_decompress(&job->info);
    job->width = job->info.output_width;
    job->height = job->info.output_height;
    const size_t stride = size_t{job->width} * 3;
    job->pixels = static_cast<unsigned char*>(std::malloc(stride * job->height));
    if (!job->pixels) ERREXIT(&job->info, JERR_OUT_OF_MEMORY);
    // One scanline per call, written top first into the malloc'ed rows.
    while (job->info.output_scanline < job->height) {
        JSAMPROW row = job->pixels + size_t{job->info.output_scanline} * stride;
        jpeg_read_scanlines(&job->info, &row, 1);
    }
    jpeg_finish_decompress(&job->info);
    jpeg_destroy_decompress(&job->info);
    return true;
}

}  // namespace

DecodedImage DecodeMonoImage(BookFile& file, uint32_t offset, uint32_t width, uint32_t height) {
    // The requested size is returned even when the pixels cannot be read, so the layout keeps its
    // cell.
    DecodedImage result{{}, static_cast<int>(std::min<uint32_t>(width, INT32_MAX)),
                        static_cast<int>(std::min<uint32_t>(height, INT32_MAX))};
    if (!PlausibleSize(width, height) || file.Seek(static_cast<int32_t>(offset)) < 0) return result;
    // For 20 pixels: 3 bytes per stored row, while the image row is 32 pixels wide.
    const uint32_t fileRow = (width + 7) / 8;
    QImage image(static_cast<int>((width + 15) / 16 * 16), static_cast<int>(height), QImage::Format_Mono);
    if (image.isNull()) return result;
    // Index 1 keeps the padding columns paper; inverting each row then turns file bit 1 into index
    // 0, the ink.
    image.fill(1);
    for (int y = 0; y < result.height; ++y) {
        uchar* row = image.scanLine(y);
        // A short read returns the size without an image.
        if (file.Read(row, fileRow) != fileRow) return result;
        for (uint32_t i = 0; i < fileRow; ++i) row[i] = static_cast<uchar>(~row[i]);
    }
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    result.image = std::move(image);
    return result;
}

DecodedImage DecodeBmpImage(BookFile& file, uint32_t offset) {
    uint8_t headers[kBmpFileHeaderSize + kBmpInfoHeaderSize];
    // Rejects offsets whose skip would overflow before seeking.
    if (offset > UINT32_MAX - kBmpSkip || file.Seek(static_cast<int32_t>(offset + kBmpSkip)) < 0 ||
        !ReadAll(file, headers, sizeof headers))
        return {};
    const BmpHeader header = ParseBmpHeaders(headers);
    if (!PlausibleSize(header.width, header.Rows())) return {};
    DecodedImage result{{}, header.width, header.Rows()};
    if (SupportedBmp(header)) result.image = BmpPixels(file, header);
    return result;
}

DecodedImage DecodeJpegImage(BookFile& file, uint32_t offset) {
    if (!SeekToJpegStart(file, offset)) return {};
    // calloc zeroes the job, so width is 0 and pixels null until RunJpegJob sets them.
    auto* job = static_cast<JpegJob*>(std::calloc(1, sizeof(JpegJob)));
    if (!job) return {};
    job->source.file = &file;
    DecodedImage result;
    if (RunJpegJob(job)) {
        // Wraps the RGB rows without copying, with an explicit stride of width × 3 since the rows
        // are unpadded; convertToFormat makes a separate image, so the rows can be freed below.
        QImage rgb(job->pixels, static_cast<int>(job->width), static_cast<int>(job->height),
                   static_cast<qsizetype>(job->width) * 3, QImage::Format_RGB888);
        result = {rgb.convertToFormat(QImage::Format_RGB32), rgb.width(), rgb.height()};
    } else if (job->width != 0) {
        result = {{}, static_cast<int>(job->width), static_cast<int>(job->height)};
    }
    std::free(job->pixels);
    std::free(job);
    return result;
}

namespace {
template <typename Decode>
DecodedImage DecodeFromFile(const std::filesystem::path& path, uint32_t offset, Decode decode) {
    BookFile file;
    // A file that will not open gives an empty result with zero size.
    if (file.Open(path) != Status::Ok) return {};
    DecodedImage result = decode(file, offset);
    file.Close();
    return result;
}
}  // namespace

DecodedImage DecodeBmpImage(const std::filesystem::path& graphicsFile, uint32_t offset) {
    return DecodeFromFile(graphicsFile, offset, [](BookFile& f, uint32_t o) { return DecodeBmpImage(f, o); });
}

DecodedImage DecodeJpegImage(const std::filesystem::path& graphicsFile, uint32_t offset) {
    return DecodeFromFile(graphicsFile, offset, [](BookFile& f, uint32_t o) { return DecodeJpegImage(f, o); });
}

QImage MakeColorSwatch(uint8_t red, uint8_t green, uint8_t blue, int width, int height) {
    QImage swatch(width, height, QImage::Format_RGB32);
    if (swatch.isNull()) return {};
    // Black first, then the interior in the colour, leaving a one-pixel frame; a width or height
    // of 2 or less gives all frame.
    swatch.fill(qRgb(0, 0, 0));
    for (int y = 1; y < height - 1; ++y) {
        auto* line = reinterpret_cast<QRgb*>(swatch.scanLine(y));
        for (int x = 1; x < width - 1; ++x) line[x] = qRgb(red, green, blue);
    }
    return swatch;
}

}  // namespace eb
