# Windows and messages. window_peer is the second process of the test's device for the
# cross-process cases; ipc_stranger speaks to a window-message socket without the layer.
velk_add_test(test_platform_window
  SOURCES MessageQueueTest.cpp MessageSendTest.cpp MessageProcessTest.cpp MessageBoxTest.cpp
          WindowStateTest.cpp WindowPaintTest.cpp WindowHandleTest.cpp IpcChannelTest.cpp MfcWndTest.cpp
          MfcDialogTest.cpp
  LIBS platform_window THREADING)
if(TARGET test_platform_window)
  add_executable(window_peer WindowPeer.cpp)
  target_link_libraries(window_peer PRIVATE platform_window)
  target_compile_definitions(test_platform_window PRIVATE VELK_WINDOW_PEER="$<TARGET_FILE:window_peer>")
  add_executable(ipc_stranger IpcStranger.cpp)
  target_compile_definitions(test_platform_window PRIVATE VELK_IPC_STRANGER="$<TARGET_FILE:ipc_stranger>")
  add_dependencies(test_platform_window window_peer ipc_stranger)
endif()
