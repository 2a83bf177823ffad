target_sources(korv_core PRIVATE FrameRecordWriter.cpp Palettes.cpp)
