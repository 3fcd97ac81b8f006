// The imaging service: COM start-up, the factory and its images.
#include <atomic>
#include <cstdio>
#include <fstream>
#include <vector>

#include "GdiSurface.h"
#include "ImagingDecode.h"
#include "PathMap.h"
#include "Utf.h"
#include "platform/imaging.h"

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const CLSID CLSID_ImagingFactory = {0x327ABDA8, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
const IID IID_IImagingFactory = {0x327ABDA7, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
const IID IID_IImage = {0x327ABDA9, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
const GUID ImageFormatBMP = {0xB96B3CAB, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
const GUID ImageFormatJPEG = {0xB96B3CAE, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

namespace {

using platform::gdi::Surface;
using platform::gdi::SurfaceLock;
using platform::gdi::Target;

constexpr size_t kMaxFileBytes = 256u << 20;

std::atomic<int> g_multithreaded{0};  // threads holding COINIT_MULTITHREADED
thread_local int t_initCount = 0;
thread_local DWORD t_mode = 0;

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void Warn(const std::string& what) { std::fprintf(stderr, "velk imaging: %s\n", what.c_str()); }

// Reference counting shared by the objects below.
template <class Interface>
class ComObject : public Interface {
 public:
  ULONG STDMETHODCALLTYPE AddRef() override { return m_refs.fetch_add(1) + 1; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = m_refs.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }

 protected:
  HRESULT Query(REFIID riid, void** ppv, const IID& own) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == own) {
      AddRef();
      *ppv = this;
      return S_OK;
    }
    *ppv = NULL;
    return E_NOINTERFACE;
  }

 private:
  std::atomic<ULONG> m_refs{1};
};

// A decoded picture. Draw may be called from any thread; the picture never changes.
class Image final : public ComObject<IImage> {
 public:
  Image(std::shared_ptr<const Surface> picture, const ImageInfo& info) : m_picture(std::move(picture)), m_info(info) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override { return Query(riid, ppv, IID_IImage); }

  HRESULT STDMETHODCALLTYPE GetImageInfo(ImageInfo* info) override {
    if (!info) return E_POINTER;
    *info = m_info;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Draw(HDC hdc, const RECT* dst, const RECT* src) override {
    if (!dst) return E_POINTER;
    if (src) return E_NOTIMPL;
    if (dst->right < dst->left || dst->bottom < dst->top) return E_INVALIDARG;
    Target t;
    if (!platform::gdi::TargetOf(hdc, t)) return E_INVALIDARG;
    if (!t.surface || platform::gdi::IsEmpty(*dst)) return S_OK;
    const RECT d{dst->left + t.originX, dst->top + t.originY, dst->right + t.originX, dst->bottom + t.originY};
    const RECT whole{0, 0, m_picture->Width(), m_picture->Height()};
    SurfaceLock lock(*t.surface, m_picture.get());
    const RECT target{0, 0, t.surface->Width(), t.surface->Height()};
    if (SameRect(d, whole) && SameRect(d, target) && SameRect(t.clip, target))
      t.surface->Share(*m_picture);  // the picture is the whole bitmap: no copy until it is drawn on
    else
      platform::gdi::Resample(*m_picture, whole, *t.surface, d, t.clip, true);
    return S_OK;
  }

 private:
  std::shared_ptr<const Surface> m_picture;
  ImageInfo m_info;
};

class Factory final : public ComObject<IImagingFactory> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return Query(riid, ppv, IID_IImagingFactory);
  }

  HRESULT STDMETHODCALLTYPE CreateImageFromFile(LPCWSTR filename, IImage** image) override {
    if (!image) return E_POINTER;
    *image = NULL;
    if (!filename) return E_INVALIDARG;
    const std::string name = platform::detail::Utf16ToUtf8(filename);
    platform::detail::MappedPath m;
    if (!platform::detail::MapDevicePath(filename, m)) return HRESULT_FROM_WIN32(GetLastError());
    if (!m.exists || m.isDir) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

    std::vector<uint8_t> bytes;
    {
      std::ifstream in(m.host, std::ios::binary);
      in.seekg(0, std::ios::end);
      const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
      if (size < 0 || static_cast<uint64_t>(size) > kMaxFileBytes) {
        Warn(name + ": cannot be read");
        return E_FAIL;
      }
      bytes.resize(static_cast<size_t>(size));
      in.seekg(0);
      if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        Warn(name + ": cannot be read");
        return E_FAIL;
      }
    }
    platform::imaging::Picture pic;
    std::string error;
    if (!platform::imaging::Decode(bytes.data(), bytes.size(), pic, error)) {
      Warn(name + ": " + error);
      return E_FAIL;
    }
    ImageInfo info{};
    info.RawDataFormat = pic.rawFormat;
    info.PixelFormat = pic.pixelFormat;
    info.Width = static_cast<UINT>(pic.width);
    info.Height = static_cast<UINT>(pic.height);
    info.TileWidth = info.Width;
    info.TileHeight = 1;
    info.Xdpi = pic.dpiX;
    info.Ydpi = pic.dpiY;
    info.Flags = (pic.gray ? ImageFlagsColorSpaceGRAY : ImageFlagsColorSpaceRGB) | ImageFlagsHasRealPixelSize |
                 ImageFlagsReadOnly;
    auto surface = std::make_shared<const Surface>(pic.width, pic.height, std::move(pic.pixels));
    *image = new Image(std::move(surface), info);
    return S_OK;
  }
};

}  // namespace

HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
  if (pvReserved) return E_INVALIDARG;
  const DWORD mode = dwCoInit & COINIT_APARTMENTTHREADED;
  if (t_initCount > 0) {
    if (mode != t_mode) return RPC_E_CHANGED_MODE;
    ++t_initCount;
    return S_FALSE;
  }
  t_initCount = 1;
  t_mode = mode;
  if (mode == COINIT_MULTITHREADED) g_multithreaded.fetch_add(1);
  return S_OK;
}

void CoUninitialize() {
  if (t_initCount == 0) return;
  if (--t_initCount == 0 && t_mode == COINIT_MULTITHREADED) g_multithreaded.fetch_sub(1);
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = NULL;
  if (t_initCount == 0 && g_multithreaded.load() == 0) return CO_E_NOTINITIALIZED;
  if (pUnkOuter) return CLASS_E_NOAGGREGATION;
  if (rclsid != CLSID_ImagingFactory || !(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  auto* factory = new Factory;
  const HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}
