// The device maker's default image set: every screen picture as a legible, flat-coloured file
// of its place's size, labelled with its role, buttons with a distinct pressed ("sel") look.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velk::imageset {

enum class Looks { Picture, Both, PressedOnly };

struct ImageSpec {
  const char* file;  // exact name; a button's holds one %s for "nor"/"sel"
  int width, height;
  Looks looks;
};

const std::vector<ImageSpec>& ImageList();

// An RGB picture, 3 bytes a pixel, rows top down.
struct Rgb {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

// The picture of one file; pressed selects the "sel" look of a button.
Rgb Render(const ImageSpec& image, bool pressed);

// The set's flat drawing, for the device maker's other pictures: a filled box, a label of
// capitals and digits centred in a box (as large as fits), a JPEG file at a host path.
void PaintBox(Rgb& img, int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b);
void PaintLabel(Rgb& img, const std::string& text, int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b);
bool SaveJpeg(const std::string& path, const Rgb& img);

// The file names the set holds, expanded from the list.
std::vector<std::string> FileNames();

// Writes every file into the host folder dir (which must exist); returns the number written,
// or -1 with a message on stderr when a file cannot be written.
int WriteImageSet(const std::string& dir);

}  // namespace velk::imageset
