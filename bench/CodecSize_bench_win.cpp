// What the picture decoders add to a stripped static program linked as the
// player is (-s, --gc-sections): this file builds two programs, one that
// inflates with zlib and one that also calls DecodePicture, and the second
// reports the difference of their sizes.
//   CodecSize_bench
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <zlib.h>

#ifdef KORV_WITH_DECODERS
#include "codec/DecodedPicture.h"

namespace {

long long FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA a;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a)) return -1;
  return (static_cast<long long>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

}  // namespace
#endif

int wmain(int argc, wchar_t** argv) {
  // Inputs the linker cannot see through, so that nothing is left out.
  std::vector<std::uint8_t> in(static_cast<std::size_t>(argc) * 16, static_cast<std::uint8_t>(argc));
  std::vector<std::uint8_t> out(in.size() * 4);
  uLongf n = static_cast<uLongf>(out.size());
  const int z = uncompress(out.data(), &n, in.data(), static_cast<uLong>(in.size()));
#ifdef KORV_WITH_DECODERS
  korv::DecodedPicture picture;
  const bool decoded = korv::DecodePicture(in.data(), in.size(), picture);
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, length);
  const long long with = FileSize(path);
  path.replace(path.rfind(L"CodecSize_bench"), 15, L"CodecSize_zlib_bench");
  const long long without = FileSize(path);
  if (with < 0 || without < 0) {
    std::fprintf(stderr, "CodecSize_bench: CodecSize_zlib_bench.exe is not beside this program\n");
    return 1;
  }
  std::printf("zlib only %lld bytes, with the decoders %lld bytes: the decoders add %lld bytes\n", without, with,
              with - without);
  return decoded && z == Z_OK ? 2 : 0;
#else
  return z == Z_OK ? 2 : 0;
#endif
}
