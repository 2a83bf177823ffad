/*
 * Wraps the whole-file calls for tests; an unreadable file and an empty one read back alike.
 */
#include "testing/FileBytes.h"

#include "base/FileIo.h"

namespace korv::test {

Bytes ReadFileBytes(const std::filesystem::path& path) {
  Bytes bytes;
  ReadWholeFile(path, bytes);
  return bytes;
}

bool WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes) {
  return WriteWholeFile(path, bytes, WriteSync::Cache);
}

}  // namespace korv::test
