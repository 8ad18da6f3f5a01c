# The web build (emscripten): the libraries come from scripts/web-deps.sh, built static
# into PULSORA_WEB_PREFIX, and stand in for the desktop's system packages under the same
# target names (Box2D is every build's own, cmake/Box2D.cmake). The page, its service worker and manifest go to build/web/. The network
# leaderboards reach their server through the page's fetch (platform/web/FetchTransport),
# not through sockets.
set(PULSORA_WEB_PREFIX "${CMAKE_SOURCE_DIR}/build/web-deps/prefix" CACHE PATH "The web libraries' prefix")
set(PULSORA_WEB_OUT "${CMAKE_SOURCE_DIR}/build/web" CACHE PATH "Where the page goes")
set(_prefix "${PULSORA_WEB_PREFIX}")
if(NOT EXISTS "${_prefix}/lib/libSDL2.a")
  message(FATAL_ERROR "The web libraries are missing: run scripts/web-deps.sh first (make web does)")
endif()

# What the toolchain's C++ library lacks; exceptions, since the script reader catches them.
add_compile_options(-fexceptions
  "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_SOURCE_DIR}/platform/web/compat/Compat.h>")
include_directories(BEFORE SYSTEM "${CMAKE_SOURCE_DIR}/platform/web/compat")
add_link_options(-fexceptions)

function(_pulsora_web_lib target)
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${ARGV1}"
                                             INTERFACE_LINK_LIBRARIES "${ARGV2}")
endfunction()
_pulsora_web_lib(PkgConfig::SDL2 "${_prefix}/include/SDL2;${_prefix}/include"
  "${_prefix}/lib/libSDL2_ttf.a;${_prefix}/lib/libSDL2_image.a;${_prefix}/lib/libfreetype.a;${_prefix}/lib/libSDL2.a")
# Fonts are packed into the page; there is nothing to look them up with.
_pulsora_web_lib(PkgConfig::FONTCONFIG "" "")
_pulsora_web_lib(SQLite::SQLite3 "${_prefix}/include" "${_prefix}/lib/libsqlite3.a")
# The transfer code's QR picture, when scripts/web-deps.sh has built the library.
if(EXISTS "${_prefix}/lib/libqrencode.a")
  _pulsora_web_lib(PkgConfig::QRENCODE "${_prefix}/include" "${_prefix}/lib/libqrencode.a")
  set(PULSORA_QR_LIBS PkgConfig::QRENCODE)
endif()
# nlohmann-json is headers only: the system's, seen alone (not the rest of /usr/include).
set(_json "${CMAKE_BINARY_DIR}/json-include")
file(MAKE_DIRECTORY "${_json}")
file(CREATE_LINK /usr/include/nlohmann "${_json}/nlohmann" SYMBOLIC)
_pulsora_web_lib(nlohmann_json::nlohmann_json "${_json}" "")

# The page: the game, its fonts, and the files that make it an installable, offline app.
function(pulsora_web_page)
  pulsora_module(pulsora_web platform/web PUBLIC pulsora_engine pulsora_services)

  # The fonts, cut down to the characters the game's texts use.
  file(GLOB_RECURSE _texts CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/app/*.cpp ${CMAKE_SOURCE_DIR}/manager/*.cpp ${CMAKE_SOURCE_DIR}/gameplay/*.cpp
       ${CMAKE_SOURCE_DIR}/modifiers/*.cpp ${CMAKE_SOURCE_DIR}/screens/*.cpp ${CMAKE_SOURCE_DIR}/sounds/*.cpp
       ${CMAKE_SOURCE_DIR}/tools/*.cpp ${CMAKE_SOURCE_DIR}/scenes/*.cpp ${CMAKE_SOURCE_DIR}/platform/*.cpp)
  list(FILTER _texts EXCLUDE REGEX "_test\\.cpp$")
  set(_fonts ${CMAKE_BINARY_DIR}/fonts)
  set(_dejavu /usr/share/fonts/truetype/dejavu)
  add_custom_command(
    OUTPUT ${_fonts}/DejaVuSans.ttf ${_fonts}/DejaVuSans-Bold.ttf
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_fonts}
    COMMAND python3 ${CMAKE_SOURCE_DIR}/platform/web/glyphs.py ${_fonts}/glyphs.txt ${_texts}
    COMMAND pyftsubset ${_dejavu}/DejaVuSans.ttf --text-file=${_fonts}/glyphs.txt
            --output-file=${_fonts}/DejaVuSans.ttf
    COMMAND pyftsubset ${_dejavu}/DejaVuSans-Bold.ttf --text-file=${_fonts}/glyphs.txt
            --output-file=${_fonts}/DejaVuSans-Bold.ttf
    DEPENDS ${_texts} ${CMAKE_SOURCE_DIR}/platform/web/glyphs.py
    COMMENT "Cutting the fonts down to the game's characters")
  add_custom_target(pulsora_web_fonts DEPENDS ${_fonts}/DejaVuSans.ttf ${_fonts}/DejaVuSans-Bold.ttf)

  add_executable(pulsora app/web/WebMain.cpp)
  add_dependencies(pulsora pulsora_web_fonts)
  target_link_libraries(pulsora PRIVATE pulsora_app pulsora_web)
  set(_web ${CMAKE_SOURCE_DIR}/platform/web)
  set_target_properties(pulsora PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${PULSORA_WEB_OUT})
  set_property(TARGET pulsora APPEND PROPERTY LINK_DEPENDS ${_web}/page.js ${_web}/library_pixels.js
                                                          ${_web}/library_fetch.js ${_web}/textfield.js
                                                          ${_web}/playback.js
                                                          ${_web}/library_funcs.json
                                                          ${_fonts}/DejaVuSans.ttf)
  target_link_options(pulsora PRIVATE
    -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sTOTAL_STACK=1MB
    -sFORCE_FILESYSTEM=1 -lidbfs.js -sMINIFY_HTML=0
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${_web}/library_funcs.json"
    "-sEXPORTED_RUNTIME_METHODS=['ccall','FS','IDBFS']"
    --pre-js ${_web}/page.js
    # SHELL: keeps both: CMake drops an option it has seen before, here the second --js-library.
    "SHELL:--js-library ${_web}/library_pixels.js" "SHELL:--js-library ${_web}/library_fetch.js"
    "SHELL:--pre-js ${_web}/textfield.js" "SHELL:--pre-js ${_web}/playback.js"
    "SHELL:--preload-file ${_fonts}/DejaVuSans.ttf@/fonts/DejaVuSans.ttf"
    "SHELL:--preload-file ${_fonts}/DejaVuSans-Bold.ttf@/fonts/DejaVuSans-Bold.ttf")

  # The app icons, drawn by the game's own picture code, run under node at build time.
  add_executable(pulsora_icons app/web/MakeIcons.cpp)
  target_link_libraries(pulsora_icons PRIVATE pulsora_scenes)
  target_link_options(pulsora_icons PRIVATE -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=node)
  add_custom_command(
    OUTPUT ${PULSORA_WEB_OUT}/icon-192.png ${PULSORA_WEB_OUT}/icon-512.png
           ${PULSORA_WEB_OUT}/icon-maskable-192.png ${PULSORA_WEB_OUT}/icon-maskable-512.png
    COMMAND node --no-experimental-fetch $<TARGET_FILE:pulsora_icons> ${CMAKE_BINARY_DIR}
    COMMAND python3 ${_web}/png.py ${CMAKE_BINARY_DIR} ${PULSORA_WEB_OUT} 192 512
    DEPENDS pulsora_icons ${_web}/png.py
    COMMENT "Drawing the app icons")
  # The install screen's pictures of the game, rendered once from the page at 540x1170.
  set(_static manifest.webmanifest screenshot-menu.png screenshot-game.png)
  set(_copied)
  foreach(f ${_static})
    add_custom_command(OUTPUT ${PULSORA_WEB_OUT}/${f}
      COMMAND ${CMAKE_COMMAND} -E copy ${_web}/${f} ${PULSORA_WEB_OUT}/${f}
      DEPENDS ${_web}/${f})
    list(APPEND _copied ${PULSORA_WEB_OUT}/${f})
  endforeach()
  # The CJK face for names in those scripts, fetched by the page only when one needs it.
  set(_cjk ${PULSORA_WEB_OUT}/cjk.ttf)
  add_custom_command(OUTPUT ${_cjk}
    COMMAND pyftsubset /usr/share/fonts/truetype/wqy/wqy-microhei.ttc --font-number=0 --no-hinting
            "--unicodes=U+3000-30FF,U+3100-318F,U+31F0-31FF,U+3400-4DBF,U+4E00-9FFF,U+AC00-D7AF,U+F900-FAFF,U+FF00-FFEF"
            --output-file=${_cjk}
    COMMENT "Cutting the CJK face down to those scripts")
  # The page, told its downloads' sizes, and the service worker, which caches the build
  # under a name that changes with every build; then the files' compressed twins.
  add_custom_command(OUTPUT ${PULSORA_WEB_OUT}/sw.js ${PULSORA_WEB_OUT}/index.html
    COMMAND python3 ${_web}/version.py ${PULSORA_WEB_OUT}
    DEPENDS pulsora ${PULSORA_WEB_OUT}/icon-192.png ${_copied} ${_cjk} ${_web}/version.py ${_web}/compress.py
            ${_web}/sw.js ${_web}/index.html)
  add_custom_target(pulsora_web_page ALL DEPENDS ${PULSORA_WEB_OUT}/sw.js)
endfunction()
