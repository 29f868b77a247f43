# The local asset server's tests talk real HTTP over loopback with libcurl; the bind() stand-in needs dlsym.
target_link_libraries(unit_tests PRIVATE CURL::libcurl ${CMAKE_DL_LIBS})
