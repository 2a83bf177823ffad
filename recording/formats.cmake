target_sources(korv_core PRIVATE
  CompressedBlock.cpp FormatDuration.cpp RecordingFile.cpp RecordingScan.cpp Separators.cpp Split.cpp)
korv_test(recording_formats_tests
  CompressedBlock_test.cpp FormatDuration_test.cpp RecordingFile_test.cpp Split_test.cpp)
