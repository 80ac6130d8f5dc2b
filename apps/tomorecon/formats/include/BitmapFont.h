#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tomorecon {

// A 5 x 7 pixel font of capitals, digits and a little punctuation, for the
// captions of pictures.  Lower-case letters are drawn as capitals, characters
// it lacks as '?'.  Each character takes kAdvance columns (one blank column
// after it) times the scale.
class BitmapFont {
 public:
  static constexpr int kGlyphWidth = 5;
  static constexpr int kGlyphHeight = 7;
  static constexpr int kAdvance = 6;

  static int TextWidth(const std::string& text, int scale) {
    return static_cast<int>(text.size()) * kAdvance * scale;
  }
  // Sets the pixels of `text` to `value` in an 8-bit picture of `width` x
  // `height` pixels (top row first), its top left corner at (x, y); what
  // falls outside the picture is left out.
  static void Draw(std::vector<std::uint8_t>& picture, int width, int height, int x, int y,
                   const std::string& text, int scale, std::uint8_t value);
};

}  // namespace tomorecon
