# "MiddleWare.dll", the device's GPS middleware: a built-in module provider whose GPS source is a
# setting (none, a fixed position, an NMEA log in the device's files replayed on the device clock).
add_library(platform_middleware STATIC src/MiddleWare.cpp src/MiddleWareNmea.cpp)
target_include_directories(platform_middleware PUBLIC include PRIVATE src)
target_link_libraries(platform_middleware PUBLIC platform_base platform_kernel platform_files platform_sys)
# Nothing calls into the provider by name, so the linker would drop its registration from the
# archive: every program linking the area pulls it in by this symbol.
target_link_options(platform_middleware INTERFACE "LINKER:--undefined=velk_middleware_anchor")
