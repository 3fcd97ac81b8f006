# PlaySoundW with its backends (the setting "audio"), and waveform audio: a file microphone (the
# setting "microphone") and waveOut on the null backend. Sounds are device files (files), timed
# on the device clock (kernel).
add_library(platform_sound STATIC src/Sound.cpp src/SoundWav.cpp src/SoundNull.cpp src/SoundWave.cpp)
target_include_directories(platform_sound PUBLIC include PRIVATE src)
target_link_libraries(platform_sound PUBLIC platform_base platform_kernel platform_files platform_text)
