#include "export/VideoExport.h"

namespace korv {

VideoExportResult ExportVideo(const std::filesystem::path&, const std::filesystem::path&, const VideoExportOptions&,
                              const ExportProgress&) {
  VideoExportResult result;
  result.error = "not built yet";
  return result;
}

}  // namespace korv
