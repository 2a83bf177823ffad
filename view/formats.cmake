target_sources(korv_core PRIVATE FrameRecordReader.cpp)
