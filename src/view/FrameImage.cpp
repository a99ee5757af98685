// SPDX-License-Identifier: MIT
#include "view/FrameImage.h"

#include <QBuffer>

namespace pexa::frame_image {

using frame_layout::kSide;

namespace {
// The sample at picture line y (0 on top) and position x (0 on the left).
std::uint8_t sampleAt(std::span<const std::uint8_t> frame, frame_layout::Flips flips, int x, int y)
{
    // Tile rows count from the bottom, picture lines from the top: with 16 a side, y 0 is row 15
    // and y 15 is row 0. The index is not checked, so frame must hold all 256 samples.
    return frame[static_cast<std::size_t>(
        frame_layout::sampleShownAt({.column = x, .row = kSide - 1 - y}, flips))];
}
} // namespace

QImage picture(std::span<const std::uint8_t> frame, frame_layout::Flips flips)
{
    QImage image(kSide, kSide, QImage::Format_Grayscale8);
    for (int y = 0; y < kSide; ++y) {
        // Asked for line by line, since QImage pads its lines to 32-bit boundaries.
        uchar* line = image.scanLine(y);
        for (int x = 0; x < kSide; ++x)
            line[x] = sampleAt(frame, flips, x, y);
    }
    return image;
}

QImage enlarged(const QImage& picture, int scale)
{
    // The fast transformation repeats pixels without blending, so no value appears that the frame
    // lacks; scale 10 gives 160 x 160.
    return picture.scaled(picture.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QByteArray csv(std::span<const std::uint8_t> frame, frame_layout::Flips flips)
{
    QByteArray text;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            if (x > 0)
                text += ',';
            // The byte is promoted to int, so 65 is written as "65" and not as "A".
            text += QByteArray::number(sampleAt(frame, flips, x, y));
        }
        text += '\n';
    }
    return text;
}

QByteArray png(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

} // namespace pexa::frame_image
