/*
 * Turns a stream of frame records into a finished recording next to its destination, then swaps it
 * in. Open comes first, then Add for each record, then Finish, which flushes, closes and hands the
 * work file to FinishRecordingBeside. Write failures are remembered in failed_, while done_ marks
 * the point where the destructor stops being responsible for the work file.
 */
#include "tools/korvtool/RecordingOutput.h"

#include <system_error>
#include <utility>

#include "base/SystemError.h"
#include "format/Separators.h"

namespace korv::tool {
namespace {

constexpr std::size_t kBufferBytes = 1u << 20;

std::string U8(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

std::string Because(const std::string& what, const std::string& reason) {
  return reason.empty() ? what : what + ": " + reason;
}

}  // namespace

std::string FinishRecordingBeside(const std::filesystem::path& work, const Bytes& playerImage,
                                  const RecordingTrailer& trailer, const std::filesystem::path& out) {
  std::error_code ec;
  // Cleared first so that the reason read after a failed build is not left over from an earlier
  // call.
  ClearSystemError();
  RecordingCheck refusal;
  const bool built = BuildRecordingFile(work, playerImage, trailer, nullptr, &refusal);
  if (!built && refusal.containerPieces == 0) {
    // Read before remove, whose own system calls could replace the last error.
    const std::string reason = LastSystemError();
    std::filesystem::remove(work, ec);
    return Because("cannot build the recording in " + U8(work), reason);
  }
  if (!built || !CheckRecordingFile(work).Valid()) {
    std::filesystem::remove(work, ec);
    return "the file rebuilt in " + U8(work) + " does not pass the validity rule";
  }
  ClearSystemError();
  bool replaced = MoveFileOver(work, out);
  if (!replaced) {
    RemoveFile(out);
    replaced = MoveFileOver(work, out);
  }
  if (!replaced) {
    const std::string why = LastSystemError();
    std::filesystem::remove(work, ec);
    return Because("cannot replace " + U8(out), why);
  }
  return {};
}

StreamBesideOutput::StreamBesideOutput(std::filesystem::path out, const char* suffix) : out_(std::move(out)) {
  work_ = out_;
  work_ += suffix;
}

StreamBesideOutput::~StreamBesideOutput() {
  if (done_) return;
  // Closed before removal, because Windows can refuse to delete a file that is still open.
  file_.Close();
  std::error_code ec;
  std::filesystem::remove(work_, ec);
}

std::string StreamBesideOutput::Open() {
  ClearSystemError();
  if (!file_.Open(work_, File::Mode::Write)) return Because("cannot write " + U8(work_), LastSystemError());
  buffer_.reserve(kBufferBytes);
  return {};
}

bool StreamBesideOutput::Flush() {
  // A failed write is sticky: later flushes write nothing, and the buffer is emptied either way so
  // that it cannot keep growing.
  if (!failed_ && !buffer_.empty() && !file_.Write(buffer_.data(), buffer_.size())) failed_ = true;
  buffer_.clear();
  return !failed_;
}

bool StreamBesideOutput::Add(const std::uint8_t* record, std::size_t size) {
  const std::string_view sep = FrameSeparator();
  if (buffer_.size() + size + sep.size() > kBufferBytes && !Flush()) return false;
  // A record this large also met the test above, so Flush has already emptied the buffer and the
  // direct write keeps the records in order.
  if (size + sep.size() > kBufferBytes) {
    // A record larger than the buffer goes straight to the file.
    if (!file_.Write(record, size)) failed_ = true;
  } else {
    buffer_.insert(buffer_.end(), record, record + size);
  }
  buffer_.insert(buffer_.end(), sep.begin(), sep.end());
  return !failed_;
}

std::string StreamBesideOutput::Finish(const Bytes& playerImage, const RecordingTrailer& trailer) {
  ClearSystemError();
  const bool flushed = Flush();
  if (!file_.Close() || !flushed) return Because("cannot write " + U8(work_), LastSystemError());
  done_ = true;  // from here FinishRecordingBeside removes the work file on failure
  return FinishRecordingBeside(work_, playerImage, trailer, out_);
}

}  // namespace korv::tool
