#include "framework/GdiPlusEncoder_win.h"

#include <cstring>
#include <cwchar>
#include <mutex>
#include <vector>

namespace korv {
namespace {

// EncoderQuality of gdiplusimaging.h; its value is one 32-bit integer.
constexpr GUID kEncoderQuality = {0x1d5be4b5, 0xfa4a, 0x452d, {0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb}};
constexpr ULONG kEncoderValueTypeLong = 4;

const wchar_t* MimeType(EncodedKind kind) { return kind == EncodedKind::Jpeg ? L"image/jpeg" : L"image/png"; }

bool SearchEncoders(const wchar_t* mimeType, CLSID& out) {
  const GdiPlusApi& g = Gdip();
  UINT count = 0, bytes = 0;
  if (g.GdipGetImageEncodersSize(&count, &bytes) != kGpOk || count == 0 ||
      bytes < count * sizeof(GpImageCodecInfo))
    return false;
  // The strings the entries point to follow the array in the same buffer.
  std::vector<GpImageCodecInfo> codecs((bytes + sizeof(GpImageCodecInfo) - 1) / sizeof(GpImageCodecInfo));
  if (g.GdipGetImageEncoders(count, bytes, codecs.data()) != kGpOk) return false;
  for (UINT i = 0; i < count; ++i) {
    if (codecs[i].MimeType && std::wcscmp(codecs[i].MimeType, mimeType) == 0) {
      out = codecs[i].Clsid;
      return true;
    }
  }
  return false;
}

struct CachedEncoder {
  bool found = false;
  CLSID clsid{};
};

// Capture and screenshots encode on different threads. Only a found
// identifier is kept: before GdiplusStartup the search fails.
std::mutex cacheLock;
CachedEncoder cache[2];

}  // namespace

bool FindEncoderClsid(EncodedKind kind, CLSID& out) {
  std::lock_guard<std::mutex> hold(cacheLock);
  CachedEncoder& c = cache[kind == EncodedKind::Jpeg ? 0 : 1];
  if (!c.found) c.found = SearchEncoders(MimeType(kind), c.clsid);
  if (c.found) out = c.clsid;
  return c.found;
}

bool EncodeImage(GpImage* image, EncodedKind kind, std::int32_t jpegQuality, Bytes& out) {
  out.clear();
  CLSID encoder{};
  if (!image || !FindEncoderClsid(kind, encoder)) return false;
  const GdiPlusApi& g = Gdip();
  ComPtr<IStream> stream;
  if (FAILED(g.CreateStreamOnHGlobal(nullptr, TRUE, stream.put())) || !stream) return false;
  ULONG quality = static_cast<ULONG>(jpegQuality);
  GpEncoderParameters params{};
  params.Count = 1;
  params.Parameter[0] = {kEncoderQuality, 1, kEncoderValueTypeLong, &quality};
  const bool withQuality = kind == EncodedKind::Jpeg && jpegQuality >= 0 && jpegQuality <= 100;
  if (g.GdipSaveImageToStream(image, stream.get(), &encoder, withQuality ? &params : nullptr) != kGpOk) return false;

  STATSTG st{};
  HGLOBAL block = nullptr;
  if (FAILED(stream->Stat(&st, STATFLAG_NONAME)) || FAILED(g.GetHGlobalFromStream(stream.get(), &block)) || !block)
    return false;
  // The stream's own size, not the block's: the block may be larger.
  const ULONGLONG length = st.cbSize.QuadPart;
  if (length == 0 || length > GlobalSize(block)) return false;
  out.resize(static_cast<std::size_t>(length));
  const void* bytes = GlobalLock(block);
  if (!bytes) {
    out.clear();
    return false;
  }
  std::memcpy(out.data(), bytes, out.size());
  GlobalUnlock(block);
  return true;
}

bool EncodeBmpFile(const std::uint8_t* bmp, std::size_t size, EncodedKind kind, std::int32_t jpegQuality,
                   Bytes& out) {
  out.clear();
  if (!bmp || size == 0) return false;
  const GdiPlusApi& g = Gdip();
  ScopedGlobal block(GlobalAlloc(GMEM_MOVEABLE, size));
  if (!block) return false;
  void* p = GlobalLock(block);
  if (!p) return false;
  std::memcpy(p, bmp, size);
  GlobalUnlock(block);
  ComPtr<IStream> in;
  if (FAILED(g.CreateStreamOnHGlobal(block, TRUE, in.put())) || !in) return false;
  block.release();  // freed by the stream
  // Declared after its stream: a picture may read the stream until disposed.
  GpImage* decoded = nullptr;
  const GpStatus status = g.GdipLoadImageFromStream(in.get(), &decoded);
  ScopedGpImage image(decoded);
  if (status != kGpOk || !image) return false;
  return EncodeImage(image, kind, jpegQuality, out);
}

}  // namespace korv
