# The network area: Winsock and the endpoint map, WinINet against real peers on loopback.
velk_add_test(test_platform_winsock SOURCES WinsockTest.cpp WinsockTestSupport.cpp LIBS platform_network)
velk_add_test(test_platform_winsock_threads SOURCES WinsockThreadTest.cpp WinsockTestSupport.cpp
  LIBS platform_network THREADING)
velk_add_test(test_platform_wininet SOURCES WinInetTest.cpp WinInetPeer.cpp LIBS platform_network THREADING)
if(TARGET test_platform_wininet)
  target_compile_definitions(test_platform_wininet PRIVATE VELK_PEERS_DIR="${CMAKE_CURRENT_LIST_DIR}/peers")
endif()
velk_add_test(test_platform_wininet_parse SOURCES WinInetParseTest.cpp LIBS platform_network)
if(TARGET test_platform_wininet_parse)
  target_include_directories(test_platform_wininet_parse PRIVATE ${PROJECT_SOURCE_DIR}/platform/src)
endif()
