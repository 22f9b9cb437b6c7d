#include "backend/qt/jpeg_decode.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE

#include <jerror.h>
#include <jpeglib.h>

namespace mf::qt {
namespace {

// libjpeg's working memory beyond the output rows (a progressive picture keeps all
// its coefficients): refuse what would need more.
constexpr long kMaxDecoderMemory = 512L * 1024 * 1024;
// A progressive file can repeat scans without end; no real encoder writes this many.
constexpr int kMaxScans = 500;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool premature_end;
};

// Replaces the default error exit, which would call exit().
[[noreturn]] void on_error_exit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings are not printed; a file that ends before its last row counts as broken.
void on_emit_message(j_common_ptr cinfo, int level) {
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level < 0 && errors->base.msg_code == JWRN_JPEG_EOF) errors->premature_end = true;
}

void on_output_message(j_common_ptr) {}

void on_progress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) on_error_exit(cinfo);
}

bool size_acceptable(JDIMENSION width, JDIMENSION height) {
    return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           std::int64_t{width} * height <= kMaxPicturePixels;
}

// CMYK rows to BGRX. Adobe's encoders store the channels inverted (0 = full ink),
// which is what the APP14 marker tells; others store them plainly.
void cmyk_row_to_bgrx(const JSAMPLE* in, std::uint8_t* out, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 4) {
        unsigned c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        out[0] = static_cast<std::uint8_t>(y * k / 255);
        out[1] = static_cast<std::uint8_t>(m * k / 255);
        out[2] = static_cast<std::uint8_t>(c * k / 255);
        out[3] = 0xFF;
    }
}

// The steps between setjmp and the end hold no object with a destructor, so the
// long jump out of libjpeg skips nothing.
bool decode(jpeg_decompress_struct& cinfo, ErrorManager& errors, jpeg_progress_mgr& progress,
            const std::uint8_t* data, std::size_t size, JpegTarget& target) {
    if (setjmp(errors.jump)) return false;
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return false;
    if (!size_acceptable(cinfo.image_width, cinfo.image_height)) return false;

    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);

    std::ptrdiff_t stride = 0;
    std::uint8_t* pixels =
        target.allocate(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), stride);
    if (!pixels) return false;
    JSAMPARRAY cmyk_row = cmyk ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                           JPOOL_IMAGE, cinfo.output_width * 4, 1)
                               : nullptr;
    while (cinfo.output_scanline < cinfo.output_height) {
        std::uint8_t* row = pixels + stride * static_cast<std::ptrdiff_t>(cinfo.output_scanline);
        if (cmyk) {
            jpeg_read_scanlines(&cinfo, cmyk_row, 1);
            cmyk_row_to_bgrx(cmyk_row[0], row, cinfo.output_width, cinfo.saw_Adobe_marker);
        } else {
            JSAMPROW rows[1] = {row};
            jpeg_read_scanlines(&cinfo, rows, 1);
        }
        if (errors.premature_end) return false;
    }
    jpeg_finish_decompress(&cinfo);
    return !errors.premature_end;
}

}  // namespace

bool looks_like_jpeg(const std::uint8_t* data, std::size_t size) {
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool decode_jpeg(const std::uint8_t* data, std::size_t size, JpegTarget& target) {
    if (!looks_like_jpeg(data, size)) return false;
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = on_error_exit;
    errors.base.emit_message = on_emit_message;
    errors.base.output_message = on_output_message;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = on_progress;
    const bool ok = decode(cinfo, errors, progress, data, size, target);
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

}  // namespace mf::qt
