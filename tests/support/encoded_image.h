// A picture of one colour as the bytes of an image file, for tests that feed pictures to code that
// decodes them (avatars, tiles, camera frames).
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

namespace korvanta::testing {

// `format` is the writer's name ("PNG", "JPEG", ...).
inline QByteArray encodedImage(const QImage& image, const char* format = "PNG") {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline QByteArray encodedImage(QSize size, const QColor& color, const char* format = "PNG",
                               QImage::Format pixels = QImage::Format_RGB32) {
    QImage image(size, pixels);
    image.fill(color);
    return encodedImage(image, format);
}

} // namespace korvanta::testing
