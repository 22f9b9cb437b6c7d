/*
 * Tests decode_picture on the embedded skin icons, on pictures Qt saves in its own formats, on a
 * hand-made GIF and on JPEGs of six kinds written directly with libjpeg, checking size, pixel
 * format and sampled colours. Helpers build the inputs: quadrants gives one distinct colour per
 * quarter, noise gives incompressible pixels from a fixed seed, and the with_*_size helpers patch
 * only the header size so the rest of a file stays valid. Further cases feed non-picture,
 * truncated, oversized and randomly damaged bytes and require either a null image or one within
 * kMaxPicturePixels.
 */
#include "backend/qt/picture.h"

#include <QBuffer>
#include <QColor>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

#include <gtest/gtest.h>

#include "backend/qt/jpeg_decode.h"
#include "resources/embedded_pictures.h"

namespace mf::qt {
namespace {

// Copies the array's bytes into a Bytes of the same length; the casts cover QByteArray's char data
// and int size.
Bytes from_qbytearray(const QByteArray& a) {
    return Bytes(reinterpret_cast<const std::uint8_t*>(a.constData()), static_cast<std::size_t>(a.size()));
}

// A picture with four coloured quadrants, so a decoder that swaps channels or rows shows it.
QImage quadrants(int w, int h, QImage::Format format = QImage::Format_ARGB32) {
    // The split is at w/2 and h/2 by integer division, so for 32x24 the top-left quadrant is x 0
    // to 15, y 0 to 11; every colour is fully opaque.
    QImage image(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, y < h / 2 ? (x < w / 2 ? 0xffff0000 : 0xff00ff00)
                                           : (x < w / 2 ? 0xff0000ff : 0xffffffff));
    return image;
}

// Pixels that do not compress, so half of the file is mostly picture data.
QImage noise(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    // Fixed seed, so every run produces the same pixels and failures repeat.
    std::uint32_t state = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Linear congruential step that wraps modulo 2^32 through unsigned arithmetic; the top
            // 24 bits become the RGB value and alpha is forced to opaque.
            state = state * 1664525u + 1013904223u;
            image.setPixel(x, y, 0xff000000 | (state >> 8));
        }
    return image;
}

Bytes saved_by_qt(const QImage& image, const char* format) {
    QByteArray data;
    QBuffer buffer(&data);
    // Writes into an in-memory buffer; a format Qt cannot write fails the expectation, naming the
    // format, and the bytes written so far are still returned, possibly none.
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return from_qbytearray(data);
}

// Compares only red, green and blue, each within tolerance; alpha is ignored.
bool near(QRgb actual, QRgb expected, int tolerance) {
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

// --- JPEG fixtures written with libjpeg ------------------------------------------

enum class JpegKind { Rgb, Progressive, Grey, Ycck, AdobeCmyk, PlainCmyk };

// Each pixel's colour as the encoder's input components.
std::vector<JSAMPLE> components_of(QRgb c, JpegKind kind) {
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    switch (kind) {
    case JpegKind::Grey: return {static_cast<JSAMPLE>(qGray(c))};
    case JpegKind::Ycck:
    case JpegKind::AdobeCmyk: {  // Adobe stores the inks inverted: 255 = no ink
        // k is the brightest channel, and dividing each channel by it separates out the black
        // part. Red 0xff0000 gives k = 255 and {255, 0, 0, 255}: inverted, that is no cyan, full
        // magenta and yellow, and no black.
        const int k = std::max({r, g, b});
        // Black would divide by zero, so it becomes no coloured ink and full black (inverted 0).
        if (k == 0) return {255, 255, 255, 0};
        return {static_cast<JSAMPLE>(r * 255 / k), static_cast<JSAMPLE>(g * 255 / k),
                static_cast<JSAMPLE>(b * 255 / k), static_cast<JSAMPLE>(k)};
    }
    case JpegKind::PlainCmyk: {
        const int k = std::max({r, g, b});
        // Non-inverted black: no coloured ink and K = 255.
        if (k == 0) return {0, 0, 0, 255};
        // The same split as above but with 0 meaning no ink; white gives k = 255 and {0, 0, 0, 0}.
        return {static_cast<JSAMPLE>(255 - r * 255 / k), static_cast<JSAMPLE>(255 - g * 255 / k),
                static_cast<JSAMPLE>(255 - b * 255 / k), static_cast<JSAMPLE>(255 - k)};
    }
    // Rgb and Progressive both pass the colour straight through.
    default: return {static_cast<JSAMPLE>(r), static_cast<JSAMPLE>(g), static_cast<JSAMPLE>(b)};
    }
}

Bytes encode_jpeg(const QImage& image, JpegKind kind) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    // libjpeg's standard error manager; its default handler exits the process on a fatal error
    // instead of returning.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    // jpeg_mem_dest allocates the output buffer itself and fills in out and out_size once
    // compression finishes.
    jpeg_mem_dest(&cinfo, &out, &out_size);
    cinfo.image_width = static_cast<JDIMENSION>(image.width());
    cinfo.image_height = static_cast<JDIMENSION>(image.height());
    const bool cmyk = kind == JpegKind::Ycck || kind == JpegKind::AdobeCmyk || kind == JpegKind::PlainCmyk;
    cinfo.input_components = kind == JpegKind::Grey ? 1 : cmyk ? 4 : 3;
    cinfo.in_color_space = kind == JpegKind::Grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    // jpeg_set_defaults must come after in_color_space is set: for CMYK input it picks YCCK as the
    // stored colour space, which is what the Ycck kind relies on.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    // Forces the stored colour space back to plain CMYK for the two CMYK kinds.
    if (kind == JpegKind::AdobeCmyk || kind == JpegKind::PlainCmyk) jpeg_set_colorspace(&cinfo, JCS_CMYK);
    // libjpeg writes an Adobe marker for CMYK output by default; turning it off gives a CMYK file
    // without that marker, matching the non-inverted components from components_of.
    if (kind == JpegKind::PlainCmyk) cinfo.write_Adobe_marker = FALSE;
    if (kind == JpegKind::Progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row;
    // One scanline per call; next_scanline advances inside jpeg_write_scanlines, and the row is
    // rebuilt from that line's pixels each time.
    while (cinfo.next_scanline < cinfo.image_height) {
        row.clear();
        for (int x = 0; x < image.width(); ++x) {
            auto c = components_of(image.pixel(x, static_cast<int>(cinfo.next_scanline)), kind);
            row.insert(row.end(), c.begin(), c.end());
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The bytes are copied before libjpeg's buffer is released with free, the allocator
    // jpeg_mem_dest uses.
    Bytes bytes(out, out_size);
    std::free(out);
    return bytes;
}

// Rewrites the size in the first SOF marker of a JPEG.
Bytes with_jpeg_size(Bytes jpeg, int width, int height) {
    // The scan starts after the two-byte SOI marker and runs only while the four size bytes still
    // fit. An SOF0 or SOF2 segment holds its length (2 bytes) and precision (1), then height and
    // width big-endian, hence offsets 5 to 8 from the 0xFF.
    auto& v = jpeg.vector();
    for (std::size_t i = 2; i + 8 < v.size(); ++i) {
        if (v[i] == 0xFF && (v[i + 1] == 0xC0 || v[i + 1] == 0xC2)) {
            v[i + 5] = static_cast<std::uint8_t>(height >> 8), v[i + 6] = static_cast<std::uint8_t>(height);
            v[i + 7] = static_cast<std::uint8_t>(width >> 8), v[i + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
    }
    // A fixture without a baseline or progressive frame header fails the test, and the bytes are
    // still returned unchanged.
    ADD_FAILURE() << "no SOF marker";
    return jpeg;
}

std::uint32_t crc32_of(const std::uint8_t* p, std::size_t n) {
    // Bitwise CRC-32 with the reflected polynomial PNG uses; 0u - (crc & 1u) is all ones when the
    // low bit is set, so the polynomial is XORed in without a branch.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Rewrites the size in a PNG's IHDR chunk and its checksum, so only the size is wrong.
Bytes with_png_size(Bytes png, std::uint32_t width, std::uint32_t height) {
    auto& v = png.vector();
    // Writes value big-endian at offset at, as PNG stores its integers.
    auto put = [&](std::size_t at, std::uint32_t value) {
        for (int k = 0; k < 4; ++k) v[at + k] = static_cast<std::uint8_t>(value >> (24 - 8 * k));
    };
    // After the 8-byte signature and the 4-byte chunk length and type, the IHDR data starts at 16:
    // width there, height at 20, then five more bytes, so the CRC sits at 29.
    put(16, width);
    put(20, height);
    put(29, crc32_of(&v[12], 17));  // "IHDR" and its 13 data bytes
    return png;
}

// Integer division: an odd-length input keeps the shorter half.
Bytes first_half(const Bytes& b) { return Bytes(b.data(), b.vector().size() / 2); }

// --- tests ------------------------------------------------------------------------

TEST(EmbeddedPictures, DecodeToTheirSizesAsRoundButtonsOnTransparentCorners) {
    struct Case { const char* name; const Bytes& bytes; int width, height; };
    const Case cases[] = {
        {"NoteIconRed", resources::NoteIconRed(), 28, 31},
        {"NoteIconBlue", resources::NoteIconBlue(), 28, 31},
        {"NoteIconGreen", resources::NoteIconGreen(), 28, 31},
        {"PlayCellIcon", resources::PlayCellIcon(), 32, 32},
        {"RemoveCellIcon", resources::RemoveCellIcon(), 32, 32},
        {"PlayButtonIcon", resources::PlayButtonIcon(), 32, 32},
        {"PauseButtonIcon", resources::PauseButtonIcon(), 32, 32},
        {"StopButtonIcon", resources::StopButtonIcon(), 32, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = decode_picture(c.bytes);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(c.width, c.height));
        EXPECT_TRUE(image.hasAlphaChannel());
        // The corner pixel lies outside the round button and must be fully transparent; the point
        // at half the width, four rows down, lies inside it and must be opaque.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(c.width / 2, 4)), 255);
    }
}

TEST(EmbeddedPictures, PlayAndPauseButtonsDifferAndShowWhiteGlyphs) {
    EXPECT_NE(resources::PlayButtonIcon(), resources::PauseButtonIcon());
    // The play triangle covers the centre; the pause bars leave a gap there.
    const QImage play = decode_picture(resources::PlayButtonIcon());
    const QImage pause = decode_picture(resources::PauseButtonIcon());
    // Tolerance 8 allows for smoothed edges while still requiring white; tolerance 60 on the pause
    // centre requires it to be clearly not white.
    EXPECT_TRUE(near(play.pixel(16, 15), 0xffffffff, 8));
    EXPECT_FALSE(near(pause.pixel(16, 15), 0xffffffff, 60));
    EXPECT_TRUE(near(pause.pixel(13, 15), 0xffffffff, 8));
}

TEST(DecodePicture, QtFormatsKeepSizeAndColours) {
    const QImage source = quadrants(16, 12);
    Bytes cur = saved_by_qt(source, "ico");
    // Byte 2 is the ICO header's type field, 1 for an icon and 2 for a cursor; the rest of the
    // file is unchanged.
    cur.vector()[2] = 2;  // the same file as a cursor
    struct Case { const char* name; Bytes bytes; };
    const Case cases[] = {
        {"png", saved_by_qt(source, "png")},
        {"bmp", saved_by_qt(source, "bmp")},
        {"ico", saved_by_qt(source, "ico")},
        {"cur", cur},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = decode_picture(c.bytes);
        ASSERT_FALSE(image.isNull());
        ASSERT_EQ(image.size(), source.size());
        for (QPoint p : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 11), QPoint(15, 11)})
            EXPECT_EQ(image.pixel(p) | 0xff000000, source.pixel(p)) << p.x() << "," << p.y();
    }
}

TEST(DecodePicture, GifGivesItsFirstFrame) {
    // 1x1, global colour table red and black, one pixel of colour 0.
    const Bytes gif = Bytes::of(std::string_view(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
        ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 35));
    const QImage image = decode_picture(gif);
    ASSERT_EQ(image.size(), QSize(1, 1));
    // Colour 0 of the table is red, so the result must be pure red once alpha is ignored.
    EXPECT_EQ(image.pixel(0, 0) | 0xff000000, 0xffff0000);
}

TEST(DecodePicture, JpegKindsDecodeToRgb32WithTheirColours) {
    const QImage source = quadrants(32, 24);
    struct Case { const char* name; JpegKind kind; };
    const Case cases[] = {
        {"baseline", JpegKind::Rgb},        {"progressive", JpegKind::Progressive},
        {"grey", JpegKind::Grey},           {"YCCK (Adobe)", JpegKind::Ycck},
        {"CMYK (Adobe)", JpegKind::AdobeCmyk}, {"CMYK (no Adobe marker)", JpegKind::PlainCmyk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = decode_picture(encode_jpeg(source, c.kind));
        ASSERT_FALSE(image.isNull());
        // Every kind, grey and CMYK included, must come out as opaque RGB32.
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        ASSERT_EQ(image.size(), source.size());
        // Points four pixels inside each quadrant stay away from the colour boundaries, where
        // JPEG's lossy blocks blur colours; tolerance 24 covers the remaining error.
        for (QPoint p : {QPoint(4, 4), QPoint(27, 4), QPoint(4, 19), QPoint(27, 19)}) {
            QRgb expected = source.pixel(p);
            // A grey JPEG is compared with the grey Qt computes for the source colour.
            if (c.kind == JpegKind::Grey) expected = qRgb(qGray(expected), qGray(expected), qGray(expected));
            EXPECT_TRUE(near(image.pixel(p), expected, 24))
                << p.x() << "," << p.y() << " " << std::hex << image.pixel(p) << " " << expected;
            EXPECT_EQ(qAlpha(image.pixel(p)), 255);
        }
    }
}

TEST(DecodePicture, BytesThatAreNoPictureGiveNull) {
    // The 64x64 noise pictures make half of each file cut well into the pixel data.
    const Bytes png = saved_by_qt(noise(64, 64), "png");
    const Bytes jpeg = encode_jpeg(noise(64, 64), JpegKind::Rgb);
    const Bytes progressive = encode_jpeg(noise(64, 64), JpegKind::Progressive);
    const Bytes gif = Bytes::of(std::string_view(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
        ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 35));
    Bytes ico_bad_entry = saved_by_qt(quadrants(8, 8), "ico");
    ico_bad_entry.vector()[18] = 0xF0;  // image offset far beyond the end
    struct Case { const char* name; Bytes bytes; };
    const Case cases[] = {
        {"empty", Bytes()},
        {"text", Bytes::of("[设置]\r\n透明度=200\r\n")},
        {"png signature only", Bytes(png.data(), 8)},
        {"bmp magic only", Bytes::of("BM")},
        {"jpeg magic only", Bytes{0xFF, 0xD8, 0xFF}},
        {"jpeg, first half", first_half(jpeg)},
        {"progressive jpeg, first half", first_half(progressive)},
        {"png, first half", first_half(png)},
        {"gif, header and colour table only", Bytes(gif.data(), 19)},
        {"ico, entry beyond the end", ico_bad_entry},
        {"xpm (not a skin format)", Bytes::of("/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \"a c #ff0000\", \"a\"};\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(decode_picture(c.bytes).isNull());
    }
}

TEST(DecodePicture, OversizedHeadersAreRefusedBeforeDecoding) {
    // Each fixture is valid except for the patched size, so a null result shows the refusal comes
    // from the header's dimensions alone.
    const Bytes jpeg = encode_jpeg(quadrants(16, 16), JpegKind::Rgb);
    const Bytes progressive = encode_jpeg(quadrants(16, 16), JpegKind::Progressive);
    const Bytes png = saved_by_qt(quadrants(16, 16), "png");
    struct Case { const char* name; Bytes bytes; };
    const Case cases[] = {
        {"jpeg 30000x30000", with_jpeg_size(jpeg, 30000, 30000)},
        {"progressive jpeg 30000x30000", with_jpeg_size(progressive, 30000, 30000)},
        {"jpeg 16384x16384 (side fits, pixel count does not)", with_jpeg_size(jpeg, 16384, 16384)},
        {"jpeg 65500x1", with_jpeg_size(jpeg, 65500, 1)},
        {"png 30000x30000", with_png_size(png, 30000, 30000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(decode_picture(c.bytes).isNull());
    }
}

TEST(DecodePicture, DamagedPicturesOfEveryFormatNeverCrash) {
    // Bytes flipped, runs overwritten and ends cut off, from a fixed seed; each result
    // is either null or a picture within the limits. Runs under the sanitizers in CI.
    const QImage source = noise(24, 20);
    const Bytes gif = Bytes::of(std::string_view(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
        ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 35));
    const Bytes originals[] = {saved_by_qt(source, "png"), saved_by_qt(source, "bmp"), saved_by_qt(source, "ico"),
                               gif, encode_jpeg(source, JpegKind::Rgb), encode_jpeg(source, JpegKind::Progressive),
                               encode_jpeg(source, JpegKind::Ycck), resources::PauseButtonIcon()};
    // Fixed seed, so the damage is the same on every run and a failure can be replayed.
    std::uint32_t state = 2024;
    auto next = [&](std::uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        // Top 24 bits of the step reduced modulo bound, giving 0 to bound - 1; bound must be
        // nonzero.
        return (state >> 8) % bound;
    };
    for (const Bytes& original : originals) {
        for (int round = 0; round < 150; ++round) {
            Bytes damaged = original;
            auto& v = damaged.vector();
            // One to four edits per round.
            const int edits = 1 + static_cast<int>(next(4));
            for (int e = 0; e < edits; ++e) {
                // Keep the first bytes most of the time so the format's reader is reached.
                const std::uint32_t at = v.size() > 8 ? 8 + next(static_cast<std::uint32_t>(v.size() - 8)) : 0;
                switch (next(3)) {
                case 0: v[at] = static_cast<std::uint8_t>(next(256)); break;
                // Sets up to four bytes to 0xFF, clamped at the end of the data.
                case 1: std::fill(v.begin() + at, v.begin() + std::min<std::size_t>(v.size(), at + 4), 0xFF); break;
                // Cuts the data at the offset but keeps at least one byte.
                case 2: v.resize(std::max<std::size_t>(at, 1)); break;
                }
            }
            const QImage image = decode_picture(damaged);
            if (!image.isNull()) {
                ASSERT_GT(image.width(), 0);
                // Widening to qint64 before multiplying keeps the pixel count from overflowing
                // int.
                ASSERT_LE(qint64{image.width()} * image.height(), kMaxPicturePixels);
            }
        }
    }
}

}  // namespace
}  // namespace mf::qt
