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
if(KORV_WIN32)
  korv_test(view_win_tests
    MethodStub_win_test.cpp
    GdiPlusObject_win_test.cpp
    FrameView_win_test.cpp
    ViewTestSupport_win.cpp
    LIBS korv_win WINE_ONLY TIMEOUT 600)
endif()
