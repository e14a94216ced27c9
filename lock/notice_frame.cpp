#include "lock/notice_frame.h"

#include "lock/shared_frame.h"

#include <algorithm>
#include <cstdint>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace pelorix::lock {

namespace {

// The code points of a UTF-8 line; a broken sequence reads as U+FFFD.
std::vector<char32_t> CodePoints(const std::string& text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80         ? 1
                           : (lead >> 5) == 6  ? 2
                           : (lead >> 4) == 14 ? 3
                           : (lead >> 3) == 30 ? 4
                                               : 0;
        if (length == 0 || i + length > text.size()) {
            points.push_back(0xfffd);
            ++i;
            continue;
        }
        char32_t point = length == 1 ? lead : lead & (0x7f >> length);
        for (int k = 1; k < length; ++k)
            point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        points.push_back(point);
        i += length;
    }
    return points;
}

class Face {
  public:
    Face(const char* file, int pixelSize) {
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            return;
        }
        if (FT_New_Face(library_, file, 0, &face_) != 0 ||
            FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixelSize)) != 0)
            face_ = nullptr;
    }
    ~Face() {
        if (face_)
            FT_Done_Face(face_);
        if (library_)
            FT_Done_FreeType(library_);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    FT_Face get() const { return face_; }

  private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

int LineWidth(FT_Face face, const std::vector<char32_t>& points) {
    long width = 0;
    for (const char32_t point : points)
        if (FT_Load_Char(face, point, FT_LOAD_DEFAULT) == 0)
            width += face->glyph->advance.x >> 6;
    return static_cast<int>(width);
}

// White over black by the glyph's coverage, clipped to the frame.
void Blend(std::uint32_t* pixels, int stride, int width, int height, const FT_Bitmap& bitmap,
           int left, int top) {
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const int y = top + static_cast<int>(row);
        if (y < 0 || y >= height)
            continue;
        for (unsigned column = 0; column < bitmap.width; ++column) {
            const int x = left + static_cast<int>(column);
            if (x < 0 || x >= width)
                continue;
            const std::uint32_t level = bitmap.buffer[row * bitmap.pitch + column];
            std::uint32_t& pixel = pixels[y * (stride / 4) + x];
            const std::uint32_t old = pixel & 0xff;
            const std::uint32_t value = std::max(old, level);
            pixel = 0xff000000u | value << 16 | value << 8 | value;
        }
    }
}

} // namespace

int NoticePixelSize(int height) {
    // About 36 lines a screen: 30 px at 1080 lines, 60 at 2160.
    return std::max(14, height / 36);
}

bool DrawNotice(SharedFrame& frame, const std::vector<std::string>& lines, const char* fontFile) {
    const int width = frame.Width(), height = frame.Height(), stride = frame.Stride();
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(stride / 4) * height, 0xff000000u);
    std::uint32_t* pixels = picture.data();
    const int size = NoticePixelSize(height);
    Face face(fontFile, size);
    if (!face.get())
        return false;
    const int lineHeight = size * 3 / 2;
    int baseline = (height - lineHeight * static_cast<int>(lines.size())) / 2 + size;
    for (const auto& line : lines) {
        const std::vector<char32_t> points = CodePoints(line);
        int pen = std::max(0, (width - LineWidth(face.get(), points)) / 2);
        for (const char32_t point : points) {
            if (FT_Load_Char(face.get(), point, FT_LOAD_RENDER) != 0)
                continue;
            const FT_GlyphSlot glyph = face.get()->glyph;
            Blend(pixels, stride, width, height, glyph->bitmap, pen + glyph->bitmap_left,
                  baseline - glyph->bitmap_top);
            pen += static_cast<int>(glyph->advance.x >> 6);
        }
        baseline += lineHeight;
    }
    return frame.Write(picture);
}

} // namespace pelorix::lock
