// Fonts through FreeType: the faces of registered font files, faces realized at a size, and their
// glyph cache.
//
// A FaceFile is one face of a font file, kept in memory with its names. A SizedFace is a face at
// one pixel size (and emboldening), shared by every font created with the same values; it caches
// its rendered glyphs (8-bit coverage) by character. Both are thread-safe: FreeType calls on a
// face are serialized by the face's mutex, the cache by the SizedFace's.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi.h"

namespace platform::font {

struct Glyph {
  int advance = 0;  // pixels the pen moves
  int left = 0;     // bitmap's left edge from the pen
  int top = 0;      // bitmap's top row above the baseline
  int width = 0;
  int height = 0;
  std::vector<uint8_t> coverage;  // width x height, 0 = none, 255 = full ink
};
using GlyphPtr = std::shared_ptr<const Glyph>;

struct Metrics {
  int ascent = 0;
  int descent = 0;
  int height = 0;
  int internalLeading = 0;
  int externalLeading = 0;
  int aveCharWidth = 0;
  int maxCharWidth = 0;
  int weight = FW_NORMAL;
};

class FaceFile;

class SizedFace {
 public:
  SizedFace(std::shared_ptr<FaceFile> face, long ppem26, bool embolden, const Metrics& metrics);
  ~SizedFace();
  SizedFace(const SizedFace&) = delete;
  SizedFace& operator=(const SizedFace&) = delete;

  const Metrics& GetMetrics() const { return m_metrics; }
  const FaceFile& Face() const { return *m_face; }

  // The glyph of each UTF-16 unit of s[0, n): a surrogate pair gives its glyph on the first unit
  // and NULL on the second. Every other entry is set (the face's missing-glyph shape when the
  // face lacks the character).
  void Layout(const char16_t* s, size_t n, std::vector<GlyphPtr>& out) const;
  // Empties the glyph cache.
  void Forget() const;

 private:
  GlyphPtr Render(char32_t ch) const;  // called with m_cacheMutex held

  std::shared_ptr<FaceFile> m_face;
  long m_ppem26;
  bool m_embolden;
  Metrics m_metrics;
  void* m_size = nullptr;  // FT_Size

  mutable std::mutex m_cacheMutex;
  mutable std::unordered_map<char32_t, GlyphPtr> m_cache;
  mutable size_t m_cacheBytes = 0;
};

// The face a LOGFONT names at its size: a registered face whose family or full name equals
// lfFaceName (case-insensitive, in any language of its name table), the closest in weight and
// slant; otherwise the default face. NULL only when not even the default face can be loaded.
std::shared_ptr<const SizedFace> Realize(const LOGFONTW& lf);

// Registers the faces of a font file (host path); returns how many it added.
int AddFontFile(const std::string& hostPath);
bool RemoveFontFile(const std::string& hostPath);
// Empties the glyph caches of every face realized at a size.
void ForgetGlyphs();

// The names of a face (tests and diagnostics).
std::vector<std::u16string> FamilyNames(const FaceFile& face);

}  // namespace platform::font
