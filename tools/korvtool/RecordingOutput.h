#pragma once
// A recording file that a command writes in place of OUT: its frame stream
// streamed into a work file beside OUT, turned there into the finished file
// by BuildRecordingFile, held to the validity rule, and only then moved over
// OUT. A failure leaves OUT as it was and removes the work file, so OUT may
// be the command's own input (once that is closed).
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/Bytes.h"
#include "base/FileIo.h"
#include "format/RecordingFile.h"

namespace korv::tool {

class StreamBesideOutput {
 public:
  // The work file is OUT with `suffix` added.
  StreamBesideOutput(std::filesystem::path out, const char* suffix);
  ~StreamBesideOutput();
  StreamBesideOutput(const StreamBesideOutput&) = delete;
  StreamBesideOutput& operator=(const StreamBesideOutput&) = delete;

  // Creates the work file; an error text naming it, empty on success.
  std::string Open();
  // Appends one frame entry: the record and FrameSeparator.
  bool Add(const std::uint8_t* record, std::size_t size);
  // Closes the stream, builds the recording and puts it in place of OUT.
  std::string Finish(const Bytes& playerImage, const RecordingTrailer& trailer);
  const std::filesystem::path& work() const { return work_; }

 private:
  bool Flush();
  std::filesystem::path out_, work_;
  File file_;
  Bytes buffer_;
  bool failed_ = false;
  bool done_ = false;
};

// The raw frame stream at `work` built into the finished recording there,
// checked, and moved over `out`; `work` is gone afterwards. An error text
// naming the file that failed, empty on success.
std::string FinishRecordingBeside(const std::filesystem::path& work, const Bytes& playerImage,
                                  const RecordingTrailer& trailer, const std::filesystem::path& out);

}  // namespace korv::tool
