# Box2D is ours to build: scripts/box2d.sh makes it from Debian's source of the system's
# version, with our floating-point flags and its per-step timer out, with this build's own
# compilers (and toolchain, for another architecture), once into a cache that every build
# with the same compiler and flags shares. The system's libbox2d is never linked: how it was
# compiled (a fused multiply-add here or there) would decide whether replays play as recorded.
option(PULSORA_BOX2D_TIMER "Keep Box2D's per-step profiling timer (the benchmark's baseline only)" OFF)
set(_box2d_args "${CMAKE_C_COMPILER}" "${CMAKE_CXX_COMPILER}")
if(PULSORA_BOX2D_TIMER)
  list(APPEND _box2d_args --keep-timer)
endif()
if(CMAKE_TOOLCHAIN_FILE)
  get_filename_component(_toolchain "${CMAKE_TOOLCHAIN_FILE}" ABSOLUTE)
  list(APPEND _box2d_args "-DCMAKE_TOOLCHAIN_FILE=${_toolchain}")
endif()
execute_process(COMMAND bash "${CMAKE_SOURCE_DIR}/scripts/box2d.sh" ${_box2d_args}
                OUTPUT_VARIABLE _box2d_out RESULT_VARIABLE _box2d_rc OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT _box2d_rc EQUAL 0)
  message(FATAL_ERROR "Box2D could not be built (scripts/box2d.sh, above)")
endif()
string(REGEX REPLACE ".*\n" "" PULSORA_BOX2D_PREFIX "${_box2d_out}")
message(STATUS "Box2D: ${PULSORA_BOX2D_PREFIX}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/scripts/box2d.sh" "${CMAKE_SOURCE_DIR}/scripts/patches/box2d-no-step-timer.patch")
add_library(box2d::box2d STATIC IMPORTED)
set_target_properties(box2d::box2d PROPERTIES
  IMPORTED_LOCATION "${PULSORA_BOX2D_PREFIX}/lib/libbox2d.a"
  INTERFACE_INCLUDE_DIRECTORIES "${PULSORA_BOX2D_PREFIX}/include")
