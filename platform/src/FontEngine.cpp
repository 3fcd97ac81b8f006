#include "FontEngine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <tuple>

#include "platform/device.h"
#include "platform/widestr.h"

namespace platform::font {

namespace {

constexpr size_t kMaxFontFileBytes = 64u << 20;
constexpr size_t kMaxCacheBytesPerSize = 8u << 20;
constexpr size_t kMaxSizedFaces = 256;
constexpr int kMaxPixelHeight = 1000;  // larger requests are drawn at this size
constexpr int kDefaultCellHeight = 16;  // lfHeight 0

std::atomic<uint64_t> g_hits{0};
std::atomic<uint64_t> g_renders{0};

void Warn(const std::string& what) { std::fprintf(stderr, "velk gdi: %s\n", what.c_str()); }

// FreeType's library object: creating and destroying faces goes through this lock.
struct Library {
  FT_Library lib = nullptr;
  std::mutex mutex;
  Library() {
    if (FT_Init_FreeType(&lib) != 0) {
      Warn("FreeType does not start; no text can be drawn");
      lib = nullptr;
    }
  }
};

Library& Lib() {
  static Library* const lib = new Library;  // lives to the end: faces may die during exit
  return *lib;
}

std::u16string DecodeName(const FT_SfntName& n) {
  std::u16string s;
  if (n.platform_id == TT_PLATFORM_MICROSOFT || n.platform_id == TT_PLATFORM_APPLE_UNICODE) {
    for (FT_UInt i = 0; i + 1 < n.string_len; i += 2)
      s += static_cast<char16_t>((n.string[i] << 8) | n.string[i + 1]);
  } else if (n.platform_id == TT_PLATFORM_MACINTOSH && n.encoding_id == TT_MAC_ID_ROMAN) {
    for (FT_UInt i = 0; i < n.string_len; ++i)
      s += n.string[i] < 0x80 ? static_cast<char16_t>(n.string[i]) : u'\xFFFD';
  }
  return s;
}

}  // namespace

class FaceFile {
 public:
  FaceFile(std::string path, std::shared_ptr<const std::vector<unsigned char>> bytes, FT_Face face)
      : m_path(std::move(path)), m_bytes(std::move(bytes)), m_face(face) {
    ReadNames();
    ReadDesign();
  }
  ~FaceFile() {
    std::lock_guard<std::mutex> lock(Lib().mutex);
    FT_Done_Face(m_face);
  }
  FaceFile(const FaceFile&) = delete;
  FaceFile& operator=(const FaceFile&) = delete;

  const std::string& Path() const { return m_path; }
  FT_Face Ft() const { return m_face; }
  std::mutex& Mutex() const { return m_mutex; }
  const std::vector<std::u16string>& Names() const { return m_names; }
  int Weight() const { return m_weight; }
  bool Italic() const { return m_italic; }

  bool HasName(const char16_t* name) const {
    for (const std::u16string& n : m_names) {
      // A LOGFONT holds 31 characters of a longer name.
      if (_wcsnicmp(n.c_str(), name, LF_FACESIZE - 1) == 0) return true;
    }
    return false;
  }

  // Metrics and size of the face for a LOGFONT height, as GDI derives them.
  Metrics MetricsFor(LONG lfHeight, int weight, long& ppem26) const {
    const double sum = std::max(m_winAscent + m_winDescent, 1);
    Metrics m;
    if (lfHeight == 0) lfHeight = kDefaultCellHeight;
    lfHeight = std::clamp<LONG>(lfHeight, -kMaxPixelHeight, kMaxPixelHeight);
    if (lfHeight < 0) {
      const int ppem = -lfHeight;
      ppem26 = ppem * 64L;
      m.ascent = static_cast<int>(std::lround(m_winAscent * static_cast<double>(ppem) / m_upem));
      m.descent = static_cast<int>(std::lround(m_winDescent * static_cast<double>(ppem) / m_upem));
      m.height = m.ascent + m.descent;
    } else {
      const int cell = lfHeight;
      ppem26 = std::max(1L, std::lround(cell * 64.0 * m_upem / sum));
      m.height = cell;
      m.ascent = static_cast<int>(std::lround(m_winAscent * cell / sum));
      m.descent = cell - m.ascent;
    }
    const double scale = ppem26 / 64.0 / m_upem;
    m.internalLeading = std::max(0, m.height - static_cast<int>(std::lround(ppem26 / 64.0)));
    m.externalLeading = static_cast<int>(std::lround(m_lineGap * scale));
    m.aveCharWidth = static_cast<int>(std::lround(m_avgWidth * scale));
    m.maxCharWidth = static_cast<int>(std::lround(m_bboxWidth * scale));
    m.weight = weight;
    return m;
  }

 private:
  void ReadNames() {
    const FT_UInt count = FT_Get_Sfnt_Name_Count(m_face);
    for (FT_UInt i = 0; i < count; ++i) {
      FT_SfntName n;
      if (FT_Get_Sfnt_Name(m_face, i, &n) != 0) continue;
      if (n.name_id != TT_NAME_ID_FONT_FAMILY && n.name_id != TT_NAME_ID_FULL_NAME &&
          n.name_id != TT_NAME_ID_TYPOGRAPHIC_FAMILY)
        continue;
      std::u16string s = DecodeName(n);
      if (!s.empty() && std::find(m_names.begin(), m_names.end(), s) == m_names.end()) m_names.push_back(s);
    }
    if (m_names.empty() && m_face->family_name) {
      std::u16string s;
      for (const char* p = m_face->family_name; *p; ++p) s += static_cast<char16_t>(*p & 0x7f);
      m_names.push_back(s);
    }
  }

  void ReadDesign() {
    m_upem = std::max<int>(m_face->units_per_EM, 1);
    m_italic = (m_face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    m_weight = (m_face->style_flags & FT_STYLE_FLAG_BOLD) ? FW_BOLD : FW_NORMAL;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(m_face, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(m_face, FT_SFNT_HHEA));
    int hheaAscent = m_face->ascender, hheaDescent = -m_face->descender, lineGap = 0;
    if (hhea) {
      hheaAscent = hhea->Ascender;
      hheaDescent = -hhea->Descender;
      lineGap = hhea->Line_Gap;
    }
    m_winAscent = hheaAscent;
    m_winDescent = hheaDescent;
    if (os2 && os2->version != 0xFFFF) {
      if (os2->usWeightClass >= 1 && os2->usWeightClass <= 1000) m_weight = os2->usWeightClass;
      if (os2->usWinAscent + os2->usWinDescent > 0) {
        m_winAscent = os2->usWinAscent;
        m_winDescent = os2->usWinDescent;
      }
      m_avgWidth = os2->xAvgCharWidth;
    }
    m_lineGap = std::max(0, lineGap - ((m_winAscent + m_winDescent) - (hheaAscent + hheaDescent)));
    m_bboxWidth = static_cast<int>(m_face->bbox.xMax - m_face->bbox.xMin);
    if (m_avgWidth <= 0) m_avgWidth = m_bboxWidth / 2;
  }

  std::string m_path;
  std::shared_ptr<const std::vector<unsigned char>> m_bytes;  // FreeType reads the face from here
  FT_Face m_face;
  mutable std::mutex m_mutex;
  std::vector<std::u16string> m_names;
  int m_weight = FW_NORMAL;
  bool m_italic = false;
  int m_upem = 1000;
  int m_winAscent = 800;
  int m_winDescent = 200;
  int m_lineGap = 0;
  int m_avgWidth = 0;
  int m_bboxWidth = 0;
};

std::vector<std::u16string> FamilyNames(const FaceFile& face) { return face.Names(); }

namespace {

// Every face of a file; empty (and a log line) when the file is not a font FreeType reads.
std::vector<std::shared_ptr<FaceFile>> LoadFile(const std::string& hostPath) {
  std::vector<std::shared_ptr<FaceFile>> faces;
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) {
    Warn("font file " + hostPath + " cannot be opened");
    return faces;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size <= 0 || static_cast<size_t>(size) > kMaxFontFileBytes) {
    Warn("font file " + hostPath + " is empty or too large");
    return faces;
  }
  auto bytes = std::make_shared<std::vector<unsigned char>>(static_cast<size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes->data()), size)) {
    Warn("font file " + hostPath + " cannot be read");
    return faces;
  }
  Library& L = Lib();
  std::lock_guard<std::mutex> lock(L.mutex);
  if (!L.lib) return faces;
  FT_Long count = 1;
  for (FT_Long i = 0; i < count; ++i) {
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(L.lib, bytes->data(), static_cast<FT_Long>(bytes->size()), i, &face) != 0) {
      if (i == 0) Warn("font file " + hostPath + " is not a font FreeType can read");
      break;
    }
    if (i == 0) count = std::min<FT_Long>(face->num_faces, 64);
    if (!FT_IS_SCALABLE(face)) {
      FT_Done_Face(face);
      continue;
    }
    // FaceFile's destructor takes the library lock, so build it without holding a failure path here.
    faces.push_back(std::shared_ptr<FaceFile>(new FaceFile(hostPath, bytes, face)));
  }
  return faces;
}

// The registered faces, the default faces and the realized sizes.
struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<FaceFile>> added;     // AddFontResourceW, in order
  std::vector<std::shared_ptr<FaceFile>> defaults;  // the default face (regular, bold)
  bool defaultsLoaded = false;
  std::map<std::tuple<const FaceFile*, long, int, bool>, std::shared_ptr<const SizedFace>> sized;

  void LoadDefaults() {
    if (defaultsLoaded) return;
    defaultsLoaded = true;
    const std::string regular =
        platform::Setting("font_default", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const std::string bold =
        platform::Setting("font_default_bold", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    for (const std::string& p : {regular, bold}) {
      if (p.empty()) continue;
      for (auto& f : LoadFile(p)) defaults.push_back(std::move(f));
    }
    if (defaults.empty()) Warn("no default font (font_default); text is not drawn");
  }
};

Registry& Reg() {
  static Registry* const reg = [] {
    auto* r = new Registry;
    platform::OnDeviceReset([r] {
      std::vector<std::shared_ptr<FaceFile>> dropped;
      std::lock_guard<std::mutex> lock(r->mutex);
      dropped.swap(r->added);
      r->defaults.clear();
      r->defaultsLoaded = false;
      r->sized.clear();
    });
    return r;
  }();
  return *reg;
}

}  // namespace

SizedFace::SizedFace(std::shared_ptr<FaceFile> face, long ppem26, bool embolden, const Metrics& metrics)
    : m_face(std::move(face)), m_ppem26(ppem26), m_embolden(embolden), m_metrics(metrics) {
  std::lock_guard<std::mutex> lock(m_face->Mutex());
  FT_Size size = nullptr;
  if (FT_New_Size(m_face->Ft(), &size) == 0) {
    FT_Activate_Size(size);
    if (FT_Set_Char_Size(m_face->Ft(), 0, m_ppem26, 72, 72) != 0) Warn("a font size cannot be set");
    m_size = size;
  }
}

SizedFace::~SizedFace() {
  if (!m_size) return;
  std::lock_guard<std::mutex> lock(m_face->Mutex());
  FT_Done_Size(static_cast<FT_Size>(m_size));
}

GlyphPtr SizedFace::Render(char32_t ch) const {
  auto g = std::make_shared<Glyph>();
  g_renders.fetch_add(1, std::memory_order_relaxed);
  if (!m_size) return g;
  std::lock_guard<std::mutex> lock(m_face->Mutex());
  FT_Face face = m_face->Ft();
  FT_Activate_Size(static_cast<FT_Size>(m_size));
  const FT_UInt index = FT_Get_Char_Index(face, ch);
  if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0) return g;
  FT_GlyphSlot slot = face->glyph;
  if (m_embolden) FT_GlyphSlot_Embolden(slot);
  g->advance = static_cast<int>((slot->advance.x + 32) >> 6);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0) return g;
  g->left = slot->bitmap_left;
  g->top = slot->bitmap_top;
  g->width = static_cast<int>(bm.width);
  g->height = static_cast<int>(bm.rows);
  g->coverage.resize(static_cast<size_t>(g->width) * g->height);
  for (int y = 0; y < g->height; ++y) {
    const unsigned char* row =
        bm.pitch >= 0 ? bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch
                      : bm.buffer + static_cast<ptrdiff_t>(g->height - 1 - y) * -bm.pitch;
    std::copy(row, row + g->width, g->coverage.begin() + static_cast<ptrdiff_t>(y) * g->width);
  }
  return g;
}

void SizedFace::Layout(const char16_t* s, size_t n, std::vector<GlyphPtr>& out) const {
  out.assign(n, nullptr);
  std::lock_guard<std::mutex> lock(m_cacheMutex);
  for (size_t i = 0; i < n; ++i) {
    char32_t ch = s[i];
    const bool pair = ch >= 0xD800 && ch < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000;
    if (pair) ch = 0x10000 + ((ch - 0xD800) << 10) + (s[i + 1] - 0xDC00);
    auto it = m_cache.find(ch);
    if (it != m_cache.end()) {
      g_hits.fetch_add(1, std::memory_order_relaxed);
      out[i] = it->second;
    } else {
      if (m_cacheBytes > kMaxCacheBytesPerSize) {
        m_cache.clear();
        m_cacheBytes = 0;
      }
      GlyphPtr g = Render(ch);
      m_cacheBytes += g->coverage.size() + sizeof(Glyph) + 32;
      m_cache.emplace(ch, g);
      out[i] = std::move(g);
    }
    if (pair) ++i;
  }
}

void SizedFace::Forget() const {
  std::lock_guard<std::mutex> lock(m_cacheMutex);
  m_cache.clear();
  m_cacheBytes = 0;
}

void ForgetGlyphs() {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (auto& kv : r.sized) kv.second->Forget();
}

std::shared_ptr<const SizedFace> Realize(const LOGFONTW& lf) {
  char16_t name[LF_FACESIZE];
  std::copy(lf.lfFaceName, lf.lfFaceName + LF_FACESIZE, name);
  name[LF_FACESIZE - 1] = 0;
  const int weight = lf.lfWeight <= 0 ? FW_NORMAL : std::min<LONG>(lf.lfWeight, 1000);
  const bool italic = lf.lfItalic != 0;

  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.LoadDefaults();
  std::vector<std::shared_ptr<FaceFile>> candidates;
  if (name[0]) {
    for (auto& f : r.added)
      if (f->HasName(name)) candidates.push_back(f);
    if (candidates.empty())
      for (auto& f : r.defaults)
        if (f->HasName(name)) candidates.push_back(f);
  }
  if (candidates.empty()) candidates = r.defaults;
  if (candidates.empty()) return nullptr;

  std::shared_ptr<FaceFile> best;
  int bestScore = 0;
  for (auto& f : candidates) {
    const int score = std::abs(f->Weight() - weight) + (f->Italic() != italic ? 1000 : 0);
    if (!best || score < bestScore) {
      best = f;
      bestScore = score;
    }
  }
  const bool embolden = weight >= FW_SEMIBOLD && best->Weight() < FW_SEMIBOLD;
  long ppem26 = 0;
  const Metrics m = best->MetricsFor(lf.lfHeight, weight, ppem26);
  const auto key = std::make_tuple(best.get(), ppem26, m.height, embolden);
  auto it = r.sized.find(key);
  if (it != r.sized.end()) return it->second;
  if (r.sized.size() >= kMaxSizedFaces) r.sized.clear();
  auto sized = std::make_shared<const SizedFace>(best, ppem26, embolden, m);
  r.sized.emplace(key, sized);
  return sized;
}

int AddFontFile(const std::string& hostPath) {
  Registry& r = Reg();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    int already = 0;
    for (auto& f : r.added)
      if (f->Path() == hostPath) ++already;
    if (already) return already;
  }
  std::vector<std::shared_ptr<FaceFile>> faces = LoadFile(hostPath);
  std::lock_guard<std::mutex> lock(r.mutex);
  for (auto& f : faces) r.added.push_back(f);
  return static_cast<int>(faces.size());
}

bool RemoveFontFile(const std::string& hostPath) {
  std::vector<std::shared_ptr<FaceFile>> dropped;  // destroyed after the lock is released
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto keep = std::stable_partition(r.added.begin(), r.added.end(),
                                    [&](const std::shared_ptr<FaceFile>& f) { return f->Path() != hostPath; });
  dropped.assign(keep, r.added.end());
  r.added.erase(keep, r.added.end());
  return !dropped.empty();
}

}  // namespace platform::font

namespace platform::test {
GlyphCacheStats GlyphCacheCounters() {
  return GlyphCacheStats{platform::font::g_hits.load(), platform::font::g_renders.load()};
}
void DropGlyphCaches() { platform::font::ForgetGlyphs(); }
}  // namespace platform::test
