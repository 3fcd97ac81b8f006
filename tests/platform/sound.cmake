# PlaySoundW and the WAV header reader.
velk_add_test(test_platform_sound SOURCES SoundTest.cpp LIBS platform_sound THREADING)
if(TARGET test_platform_sound)
  target_include_directories(test_platform_sound PRIVATE ${PROJECT_SOURCE_DIR}/platform/src)
endif()
velk_add_test(test_platform_wave SOURCES WaveTest.cpp LIBS platform_sound)
