velk_add_test(test_platform_files
  SOURCES FilesPathTest.cpp FilesApiTest.cpp FilesFindTest.cpp FilesShareTest.cpp FilesCrtTest.cpp
          FilesSafeTest.cpp FilesCFileTest.cpp FilesLinkTest.cpp
  LIBS platform_files)
if(TARGET test_platform_files)
  # The C run-time streams are also tested over a host descriptor (/dev/full).
  target_include_directories(test_platform_files PRIVATE ${PROJECT_SOURCE_DIR}/platform/src)
endif()
# The lookup cache and the share table are used by every thread.
velk_add_test(test_platform_files_threads SOURCES FilesThreadTest.cpp LIBS platform_files THREADING)
