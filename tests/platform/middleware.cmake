# The GPS middleware: its record, sources and NMEA replay; and, in a binary that names none of its
# functions, that linking the area is enough for LoadLibraryW to find it.
velk_add_test(test_platform_middleware SOURCES MiddleWareTest.cpp LIBS platform_middleware)
velk_add_test(test_platform_middleware_link SOURCES MiddleWareLinkTest.cpp LIBS platform_middleware)
