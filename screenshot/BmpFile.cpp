/*
 * Rewrites a screenshot BMP with a plain 40-byte info header, and picks a screenshot's format from
 * its path.
 */
#include "screenshot/BmpFile.h"

namespace korv {

Bytes WithPlainInfoHeader(const Bytes& file) {
  const std::size_t size = file.size();
  if (size < kBmpFileHeaderSize + kScreenshotInfoSize || file[0] != 'B' || file[1] != 'M' ||
      LoadU32(file.data(), size, 14) != kScreenshotInfoSize) {
    return {};
  }
  const std::uint32_t pixelOffset = LoadU32(file.data(), size, 10);
  // These bounds keep the copies below inside the file. An offset at the lower bound means no
  // colour table; one equal to the file size means no pixels.
  if (pixelOffset < kBmpFileHeaderSize + kScreenshotInfoSize || pixelOffset > size) return {};
  // Header, then whatever colour table follows the slot; the slot goes.
  Bytes info(file.begin() + kBmpFileHeaderSize, file.begin() + kBmpFileHeaderSize + 40);
  info.insert(info.end(), file.begin() + kBmpFileHeaderSize + kScreenshotInfoSize, file.begin() + pixelOffset);
  // The header's first field is its own size, still the old one after the copy.
  StoreU32(info.data(), 40);
  Bytes pixels(file.begin() + pixelOffset, file.end());
  return AssembleBmpFile(info.data(), info.size(), pixels);
}

ScreenshotFormat ScreenshotFormatFor(std::u16string_view path) {
  std::size_t dot = path.find_last_of(u'.');
  std::size_t slash = path.find_last_of(u"\\/");
  // A dot before the last slash belongs to a folder: in "C:\a.b\shot" the dot is at 4 and the
  // slash at 6, so the result is Bmp.
  if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && slash > dot)) {
    return ScreenshotFormat::Bmp;
  }
  std::u16string ext;
  for (char16_t c : path.substr(dot + 1)) ext.push_back(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c);
  if (ext == u"jpg" || ext == u"jpeg") return ScreenshotFormat::Jpeg;
  if (ext == u"png") return ScreenshotFormat::Png;
  return ScreenshotFormat::Bmp;
}

}  // namespace korv
