#include "ImageSet.h"

#include <jpeglib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace velk::imageset {
namespace {

struct Colour {
  uint8_t r, g, b;
};

// A calm flat palette.
constexpr Colour kBackdrop{46, 58, 74};      // full-screen backgrounds
constexpr Colour kBackdropBand{62, 78, 99};  // their title band
constexpr Colour kPanel{200, 211, 223};      // pictures and icons
constexpr Colour kPanelText{40, 50, 64};
constexpr Colour kButton{79, 138, 139};      // a button at rest
constexpr Colour kButtonEdge{150, 196, 196};
constexpr Colour kPressed{240, 160, 64};     // a pressed button: warm and inset
constexpr Colour kPressedEdge{140, 80, 20};
constexpr Colour kLight{245, 247, 250};

// 5 x 7 capitals and digits, one byte a row, bit 4 leftmost.
const uint8_t* Glyph(char c) {
  static const uint8_t kLetters[26][7] = {
      {14, 17, 17, 31, 17, 17, 17}, {30, 17, 17, 30, 17, 17, 30}, {14, 17, 16, 16, 16, 17, 14},
      {30, 17, 17, 17, 17, 17, 30}, {31, 16, 16, 30, 16, 16, 31}, {31, 16, 16, 30, 16, 16, 16},
      {14, 17, 16, 23, 17, 17, 15}, {17, 17, 17, 31, 17, 17, 17}, {14, 4, 4, 4, 4, 4, 14},
      {7, 2, 2, 2, 2, 18, 12},      {17, 18, 20, 24, 20, 18, 17}, {16, 16, 16, 16, 16, 16, 31},
      {17, 27, 21, 21, 17, 17, 17}, {17, 17, 25, 21, 19, 17, 17}, {14, 17, 17, 17, 17, 17, 14},
      {30, 17, 17, 30, 16, 16, 16}, {14, 17, 17, 17, 21, 18, 13}, {30, 17, 17, 30, 20, 18, 17},
      {15, 16, 16, 14, 1, 1, 30},   {31, 4, 4, 4, 4, 4, 4},       {17, 17, 17, 17, 17, 17, 14},
      {17, 17, 17, 17, 17, 10, 4},  {17, 17, 17, 21, 21, 21, 10}, {17, 17, 10, 4, 10, 17, 17},
      {17, 17, 10, 4, 4, 4, 4},     {31, 1, 2, 4, 8, 16, 31}};
  static const uint8_t kDigits[10][7] = {
      {14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14},  {14, 17, 1, 2, 4, 8, 31},
      {30, 1, 1, 14, 1, 1, 30},     {2, 6, 10, 18, 31, 2, 2}, {31, 16, 30, 1, 1, 17, 14},
      {6, 8, 16, 30, 17, 17, 14},   {31, 1, 2, 4, 8, 8, 8},   {14, 17, 17, 14, 17, 17, 14},
      {14, 17, 17, 15, 1, 2, 12}};
  static const uint8_t kBlank[7] = {0, 0, 0, 0, 0, 0, 0};
  if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
  if (c >= '0' && c <= '9') return kDigits[c - '0'];
  return kBlank;
}

void Fill(Rgb& img, int x0, int y0, int x1, int y1, Colour c) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, img.width);
  y1 = std::min(y1, img.height);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      uint8_t* p = &img.pixels[(static_cast<size_t>(y) * img.width + x) * 3];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
}

void Frame(Rgb& img, int inset, int thickness, Colour c) {
  const int w = img.width, h = img.height;
  Fill(img, inset, inset, w - inset, inset + thickness, c);
  Fill(img, inset, h - inset - thickness, w - inset, h - inset, c);
  Fill(img, inset, inset, inset + thickness, h - inset, c);
  Fill(img, w - inset - thickness, inset, w - inset, h - inset, c);
}

// The role from the file name: "call_setting_wait_but_%s.jpg" -> "CALL SETTING WAIT BUT".
std::string Label(const char* file) {
  std::string s = file;
  size_t dot = s.rfind('.');
  if (dot != std::string::npos) s.resize(dot);
  size_t pattern = s.find("%s");
  if (pattern != std::string::npos) s.erase(pattern, 2);
  std::string out;
  for (char c : s) {
    char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))) u = ' ';
    if (u == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += u;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Centres the label in the area, as large as fits; cut short where even the smallest is too wide.
void DrawLabel(Rgb& img, const std::string& text, int x0, int y0, int x1, int y1, Colour c) {
  const int areaW = x1 - x0 - 4, areaH = y1 - y0 - 2;
  if (areaW < 6 || areaH < 7 || text.empty()) return;
  int chars = static_cast<int>(text.size());
  int scale = std::min(areaW / (chars * 6), areaH / 9);
  scale = std::clamp(scale, 1, 6);
  if (chars * 6 * scale > areaW) chars = areaW / (6 * scale);
  const int textW = chars * 6 * scale - scale, textH = 7 * scale;
  const int left = x0 + (x1 - x0 - textW) / 2, top = y0 + (y1 - y0 - textH) / 2;
  for (int i = 0; i < chars; ++i) {
    const uint8_t* g = Glyph(text[i]);
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col)
        if (g[row] & (16 >> col)) {
          int x = left + (i * 6 + col) * scale, y = top + row * scale;
          Fill(img, x, y, x + scale, y + scale, c);
        }
  }
}

bool IsBmp(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".bmp";
}

std::string Expand(const char* pattern, const char* state) {
  std::string s = pattern;
  size_t at = s.find("%s");
  if (at != std::string::npos) s.replace(at, 2, state);
  return s;
}

bool WriteBmp(const std::string& path, const Rgb& img) {
  const int stride = (img.width * 3 + 3) & ~3;
  const uint32_t size = 54 + static_cast<uint32_t>(stride) * img.height;
  std::vector<uint8_t> b(size, 0);
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(img.width));
  put32(22, static_cast<uint32_t>(img.height));
  b[26] = 1;
  b[28] = 24;
  put32(34, size - 54);
  for (int y = 0; y < img.height; ++y) {
    const uint8_t* src = &img.pixels[static_cast<size_t>(img.height - 1 - y) * img.width * 3];
    uint8_t* dst = &b[54 + static_cast<size_t>(y) * stride];
    for (int x = 0; x < img.width; ++x) {
      dst[x * 3] = src[x * 3 + 2];
      dst[x * 3 + 1] = src[x * 3 + 1];
      dst[x * 3 + 2] = src[x * 3];
    }
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  return std::fclose(f) == 0 && ok;
}

bool WriteJpeg(const std::string& path, const Rgb& img) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = static_cast<JDIMENSION>(img.width);
  cinfo.image_height = static_cast<JDIMENSION>(img.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 92, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&img.pixels[static_cast<size_t>(cinfo.next_scanline) * img.width * 3]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(f) == 0;
}

// The keys that have no resting picture of their own: the device maker draws their resting
// faces into the screen's background, where the screen's table puts them.
struct RestingFace {
  const char* background;
  const char* label;
  int left, top, right, bottom;
};

std::vector<RestingFace> RestingFaces() {
  std::vector<RestingFace> faces;
  static const char* const kDigits[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  // The driver-ID keypad, and the amount keypad's copy 44 px to the right.
  for (int copy = 0; copy < 2; ++copy) {
    const char* bg = copy == 0 ? "userid_main.jpg" : "deferred_payment_main.jpg";
    const int dx = 44 * copy;
    faces.push_back({bg, kDigits[0], 320 + dx, 388, 481 + dx, 457});
    for (int d = 1; d <= 9; ++d) {
      const int c = (d - 1) % 3, r = (d - 1) / 3;
      faces.push_back({bg, kDigits[d], 155 + 165 * c + dx, 172 + 72 * r, 316 + 165 * c + dx, 241 + 72 * r});
    }
    faces.push_back({bg, "DEL", 155 + dx, 388, 316 + dx, 457});
    faces.push_back({bg, "OK", 485 + dx, 388, 646 + dx, 457});
  }
  faces.push_back({"deferred_payment_main.jpg", "ADD", 113, 316, 195, 457});
  faces.push_back({"deferred_payment_main.jpg", "HAND", 113, 172, 195, 313});
  faces.push_back({"help_main.jpg", "UP", 13, 75, 85, 230});
  faces.push_back({"help_main.jpg", "DOWN", 13, 309, 85, 464});
  faces.push_back({"help_main.jpg", "CLOSE", 9, 7, 84, 51});
  return faces;
}

void DrawRestingFaces(Rgb& img, const char* file) {
  for (const RestingFace& f : RestingFaces()) {
    if (std::strcmp(f.background, file) != 0) continue;
    Fill(img, f.left, f.top, f.right, f.bottom, kButtonEdge);
    Fill(img, f.left + 2, f.top + 2, f.right - 2, f.bottom - 2, kButton);
    DrawLabel(img, f.label, f.left, f.top, f.right, f.bottom, kLight);
  }
}

// The small buttons that carry a text of the program's own keep their label out of its way.
bool LabelBox(const char* file, int* x1) {
  if (std::strcmp(file, "tacho_%s.jpg") != 0) return false;
  *x1 = 60;  // the elapsed time is drawn from x 60
  return true;
}

}  // namespace

void PaintBox(Rgb& img, int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b) {
  Fill(img, x0, y0, x1, y1, Colour{r, g, b});
}

void PaintLabel(Rgb& img, const std::string& text, int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b) {
  DrawLabel(img, text, x0, y0, x1, y1, Colour{r, g, b});
}

bool SaveJpeg(const std::string& path, const Rgb& img) { return WriteJpeg(path, img); }

Rgb Render(const ImageSpec& image, bool pressed) {
  Rgb img;
  img.width = image.width;
  img.height = image.height;
  img.pixels.assign(static_cast<size_t>(image.width) * image.height * 3, 0);
  const std::string label = Label(image.file);
  const bool screen = image.width == 800 && image.height == 480;
  int labelRight = img.width;
  const bool narrowLabel = LabelBox(image.file, &labelRight);
  if (image.looks == Looks::Picture && screen) {
    Fill(img, 0, 0, img.width, img.height, kBackdrop);
    Fill(img, 0, 0, img.width, 56, kBackdropBand);
    DrawLabel(img, label, 0, 0, img.width, 56, kLight);
    DrawRestingFaces(img, image.file);
  } else if (narrowLabel) {
    Fill(img, 0, 0, img.width, img.height, pressed ? kPressed : kButton);
    Frame(img, pressed ? 0 : 1, pressed ? 3 : 2, pressed ? kPressedEdge : kButtonEdge);
    DrawLabel(img, label, 2, 0, labelRight, img.height, pressed ? kPressedEdge : kLight);
  } else if (image.looks == Looks::Picture) {
    Fill(img, 0, 0, img.width, img.height, kPanel);
    Frame(img, 0, 1, kPanelText);
    DrawLabel(img, label, 0, 0, img.width, img.height, kPanelText);
  } else if (!pressed) {
    Fill(img, 0, 0, img.width, img.height, kButton);
    Frame(img, 1, 2, kButtonEdge);
    DrawLabel(img, label, 0, 0, img.width, img.height, kLight);
  } else {
    Fill(img, 0, 0, img.width, img.height, kPressed);
    Frame(img, 0, 3, kPressedEdge);
    DrawLabel(img, label, 2, 2, img.width, img.height, kPressedEdge);  // shifted down-right: pushed in
  }
  return img;
}

std::vector<std::string> FileNames() {
  std::vector<std::string> names;
  for (const ImageSpec& s : ImageList()) {
    if (s.looks == Looks::Picture) names.push_back(s.file);
    if (s.looks == Looks::Both) names.push_back(Expand(s.file, "nor"));
    if (s.looks != Looks::Picture) names.push_back(Expand(s.file, "sel"));
  }
  return names;
}

int WriteImageSet(const std::string& dir) {
  int written = 0;
  for (const ImageSpec& s : ImageList()) {
    for (int state = 0; state < 2; ++state) {
      const bool pressed = state == 1;
      if (s.looks == Looks::Picture && pressed) continue;
      if (s.looks == Looks::PressedOnly && !pressed) continue;
      const std::string name = s.looks == Looks::Picture ? s.file : Expand(s.file, pressed ? "sel" : "nor");
      const std::string path = dir + "/" + name;
      const Rgb img = Render(s, pressed);
      if (!(IsBmp(name) ? WriteBmp(path, img) : WriteJpeg(path, img))) {
        std::fprintf(stderr, "velk-imageset: cannot write %s\n", path.c_str());
        return -1;
      }
      ++written;
    }
  }
  return written;
}

}  // namespace velk::imageset
