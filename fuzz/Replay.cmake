# SPDX-License-Identifier: GPL-3.0-or-later
# Included by the main build with the tests: every fuzz target's entry point linked with a
# small main that replays its seed corpus (fuzz/corpus/<name>), one ctest test per target,
# built with the main build's compiler and sanitizers.
file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*Fuzz.cpp)
foreach(src ${fuzz_sources})
  get_filename_component(stem ${src} NAME_WE)
  string(REGEX REPLACE "Fuzz$" "" stem ${stem})
  string(TOLOWER ${stem} name)
  add_executable(fuzz_replay_${name} ${src} ${CMAKE_SOURCE_DIR}/fuzz/ReplayMain.cpp)
  target_link_libraries(fuzz_replay_${name} PRIVATE kiwabi_app native)
  add_test(NAME fuzz_${name} COMMAND fuzz_replay_${name} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
  set_tests_properties(fuzz_${name} PROPERTIES TIMEOUT 300
    ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
endforeach()
