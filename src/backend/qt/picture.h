// Pictures from bytes: what the skin draws for a BackgroundPicture, a PictureEx's
// Picture and the image group's pictures.
#pragma once

#include <QImage>

#include "text/text.h"

namespace mf::qt {

// Decodes a PNG, JPEG, GIF (first frame), BMP, ICO or CUR (first image) held in the
// bytes. JPEG goes through libjpeg, the others through Qt's readers. Bytes that are
// no picture of these formats, a broken or truncated file and a picture beyond the
// size limits of jpeg_decode.h all give a null image; nothing here ends the process.
QImage decode_picture(const Bytes& bytes);

}  // namespace mf::qt
