target_sources(korv_core PRIVATE
  CompressedBlock.cpp FormatDuration.cpp RecordingFile.cpp Separators.cpp Split.cpp)
