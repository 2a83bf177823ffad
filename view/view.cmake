# Frame view: method stub bytes (portable), GDI+ wrappers, the view itself.
target_sources(korv_core PRIVATE MethodStub.cpp)
korv_test(method_stub_tests MethodStub_test.cpp)
if(KORV_WIN32)
  target_sources(korv_win PRIVATE
    MethodStub_win.cpp
    GlobalMemoryStream_win.cpp
    GdiPlusObject_win.cpp
    FrameView_win.cpp)
endif()
