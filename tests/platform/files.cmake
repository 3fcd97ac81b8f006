velk_add_test(test_platform_files
  SOURCES FilesPathTest.cpp FilesApiTest.cpp FilesFindTest.cpp FilesShareTest.cpp FilesCrtTest.cpp
          FilesSafeTest.cpp FilesCFileTest.cpp FilesLinkTest.cpp
  LIBS platform_files)
if(TARGET test_platform_files)
  # The share-mode tests' other process of the device.
  add_executable(files_peer FilesPeer.cpp)
  target_link_libraries(files_peer PRIVATE platform_files)
  target_include_directories(files_peer PRIVATE ${PROJECT_SOURCE_DIR}/platform/src)
  target_compile_definitions(test_platform_files PRIVATE VELK_FILES_PEER="$<TARGET_FILE:files_peer>")
  add_dependencies(test_platform_files files_peer)
  # The C run-time streams are also tested over a host descriptor (/dev/full).
  target_include_directories(test_platform_files PRIVATE ${PROJECT_SOURCE_DIR}/platform/src)
endif()
# The lookup cache and the share-mode lock are used by every thread.
velk_add_test(test_platform_files_threads SOURCES FilesThreadTest.cpp LIBS platform_files THREADING)
