/*
 * Moves whole files between disk and memory through standard streams.
 */
#include "testing/FileBytes.h"

#include <fstream>
#include <iterator>

namespace korv::test {

Bytes ReadFileBytes(const std::filesystem::path& path) {
  // Binary mode here and in the writer keeps line-end bytes unchanged, so what is written reads
  // back the same.
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace korv::test
