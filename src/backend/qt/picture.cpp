#include "backend/qt/picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <cstring>
#include <mutex>

#include "backend/qt/jpeg_decode.h"

namespace mf::qt {
namespace {

// Decodes into a QImage of Format_RGB32, allocated once the size is known.
class QImageJpegTarget final : public JpegTarget {
public:
    std::uint8_t* allocate(int width, int height, std::ptrdiff_t& stride) override {
        image = QImage(width, height, QImage::Format_RGB32);
        if (image.isNull()) return nullptr;
        stride = image.bytesPerLine();
        return image.bits();
    }
    QImage image;
};

QImage decode_jpeg_image(const Bytes& bytes) {
    QImageJpegTarget target;
    if (!decode_jpeg(bytes.data(), bytes.vector().size(), target)) return {};
    return target.image;
}

bool starts_with(const Bytes& bytes, const char* magic, std::size_t n) {
    return bytes.vector().size() >= n && std::memcmp(bytes.data(), magic, n) == 0;
}

// Only the formats the skin draws, told by their first bytes; Qt's other readers
// (XPM, PPM, ...) never see our bytes.
const char* qt_format_of(const Bytes& bytes) {
    if (starts_with(bytes, "\x89PNG\r\n\x1a\n", 8)) return "png";
    if (starts_with(bytes, "GIF87a", 6) || starts_with(bytes, "GIF89a", 6)) return "gif";
    if (starts_with(bytes, "BM", 2)) return "bmp";
    if (starts_with(bytes, "\0\0\1\0", 4)) return "ico";
    if (starts_with(bytes, "\0\0\2\0", 4)) return "cur";
    return nullptr;
}

// Qt refuses on its own to allocate an image beyond its allocation limit; make that
// limit ours, in megabytes of 32-bit pixels.
void limit_qt_allocation() {
    static std::once_flag once;
    std::call_once(once, [] {
        QImageReader::setAllocationLimit(static_cast<int>(kMaxPicturePixels * 4 / (1024 * 1024)));
    });
}

QImage decode_with_qt(const Bytes& bytes, const char* format) {
    limit_qt_allocation();
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<qsizetype>(bytes.vector().size()));
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide ||
                           qint64{size.width()} * size.height() > kMaxPicturePixels))
        return {};
    QImage image;
    if (!reader.read(&image)) return {};
    return image;
}

}  // namespace

QImage decode_picture(const Bytes& bytes) {
    if (looks_like_jpeg(bytes.data(), bytes.vector().size())) return decode_jpeg_image(bytes);
    if (const char* format = qt_format_of(bytes)) return decode_with_qt(bytes, format);
    return {};
}

}  // namespace mf::qt
