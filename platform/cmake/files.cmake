# Files of the device: path mapping, the Win32 file API, the C run-time file functions, the safe
# writer, MFC's CObject and CFile.
add_library(platform_files STATIC
  src/PathMap.cpp src/FilesCommon.cpp src/FilesShare.cpp src/FilesHandle.cpp src/FilesOps.cpp
  src/FilesFind.cpp src/FilesCrt.cpp src/FilesSafe.cpp src/FileChanges.cpp src/Object.cpp src/CFile.cpp)
target_include_directories(platform_files PUBLIC include PRIVATE src)
target_link_libraries(platform_files PUBLIC platform_base)
