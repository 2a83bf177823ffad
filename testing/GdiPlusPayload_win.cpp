#include "testing/GdiPlusPayload_win.h"

#include <cstring>

#include "framework/GdiPlusApi_win.h"
#include "framework/Scoped_win.h"
#include "testing/RawPayload.h"

namespace korv::test {
namespace {

constexpr wchar_t kPngEncoder[] = L"{557CF406-1A04-11D3-9A73-0000F81EF32E}";
constexpr wchar_t kJpegEncoder[] = L"{557CF401-1A04-11D3-9A73-0000F81EF32E}";
constexpr wchar_t kQualityParameter[] = L"{1D5BE4B5-FA4A-452D-9CDD-5DB35105E7EB}";

Bytes Encode(const Bytes& bmpFile, const wchar_t* encoder, const GpEncoderParameters* params) {
  EnsureGdiPlus();
  const GdiPlusApi& g = Gdip();
  HGLOBAL in = GlobalAlloc(GMEM_MOVEABLE, bmpFile.size());
  if (!in) return {};
  std::memcpy(GlobalLock(in), bmpFile.data(), bmpFile.size());
  GlobalUnlock(in);
  ComPtr<IStream> inStream, outStream;
  if (FAILED(g.CreateStreamOnHGlobal(in, TRUE, inStream.put()))) {
    GlobalFree(in);
    return {};
  }
  if (FAILED(g.CreateStreamOnHGlobal(nullptr, TRUE, outStream.put()))) return {};
  GpImage* bitmap = nullptr;
  g.GdipCreateBitmapFromStream(inStream.get(), &bitmap);
  CLSID clsid{};
  g.CLSIDFromString(encoder, &clsid);
  Bytes result;
  if (bitmap && g.GdipSaveImageToStream(bitmap, outStream.get(), &clsid, params) == kGpOk) {
    STATSTG st{};
    outStream->Stat(&st, STATFLAG_NONAME);
    HGLOBAL block = nullptr;
    g.GetHGlobalFromStream(outStream.get(), &block);
    const auto* p = static_cast<const std::uint8_t*>(GlobalLock(block));
    result.assign(p, p + st.cbSize.QuadPart);
    GlobalUnlock(block);
  }
  if (bitmap) g.GdipDisposeImage(bitmap);
  return result;
}

}  // namespace

void EnsureGdiPlus() {
  static const bool started = [] {
    StartGdiPlus();
    return true;
  }();
  (void)started;
}

Bytes EncodePng(const Bytes& bmpFile) { return Encode(bmpFile, kPngEncoder, nullptr); }

Bytes EncodeJpeg(const Bytes& bmpFile, long quality) {
  EnsureGdiPlus();
  GpEncoderParameters params{};
  params.Count = 1;
  Gdip().CLSIDFromString(kQualityParameter, &params.Parameter[0].Guid);
  params.Parameter[0].NumberOfValues = 1;
  params.Parameter[0].Type = 4;  // EncoderParameterValueTypeLong
  params.Parameter[0].Value = &quality;
  return Encode(bmpFile, kJpegEncoder, &params);
}

Bytes EncodeJpeg(const Bytes& bmpFile) { return Encode(bmpFile, kJpegEncoder, nullptr); }

Bytes PngPayload(int width, int height, const ColourAt& colour) { return EncodePng(BmpFile(width, height, colour)); }

Bytes JpegPayload(int width, int height, const ColourAt& colour) {
  return EncodeJpeg(BmpFile(width, height, colour));
}

}  // namespace korv::test
