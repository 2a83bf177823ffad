#pragma once
// libjpeg's error callbacks for the codecs: errors and warnings jump back to
// the caller's setjmp. Includes jpeglib.h: keep it out of public headers.
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE

#include <jpeglib.h>

namespace korv {

struct JpegErrorJump {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

[[noreturn]] inline void JpegJumpOnError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegErrorJump*>(cinfo->err)->jump, 1);
}

// Warnings (level -1) mean damaged data, which the library would cover with
// made-up pixels. Trace messages (level >= 0) are ignored.
inline void JpegJumpOnWarning(j_common_ptr cinfo, int level) {
  if (level < 0) JpegJumpOnError(cinfo);
}

inline void JpegNoOutput(j_common_ptr) {}
inline void JpegNoText(j_common_ptr, char* buffer) { buffer[0] = '\0'; }
inline void JpegResetErrors(j_common_ptr cinfo) {
  cinfo->err->num_warnings = 0;
  cinfo->err->msg_code = 0;
}

// Set up here rather than by jpeg_std_error, whose handlers print and format
// messages: a program that decodes then links no message text and no printf.
inline void InitJpegErrors(JpegErrorJump& err) {
  err.mgr = jpeg_error_mgr{};
  err.mgr.error_exit = JpegJumpOnError;
  err.mgr.emit_message = JpegJumpOnWarning;
  err.mgr.output_message = JpegNoOutput;
  err.mgr.format_message = JpegNoText;
  err.mgr.reset_error_mgr = JpegResetErrors;
}

}  // namespace korv
