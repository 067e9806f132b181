# Precompiled headers: the headers that most sources of a target read are parsed once per
# target instead of once per source (the library of the editor reads about a hundred
# thousand lines of headers per source). KIVORA_PCH turns it off.
option(KIVORA_PCH "Precompile the headers most sources read" ON)

# The standard headers that most sources use.
set(KIVORA_PCH_STD
  <cstdint> <cstddef> <cmath> <cstdio> <cstdlib> <cstring> <string> <string_view> <vector>
  <algorithm> <memory> <atomic> <mutex> <functional> <utility> <thread> <chrono>
  <condition_variable> <optional> <array>)
# ... with the OpenGL headers.
set(KIVORA_PCH_COMMON ${KIVORA_PCH_STD} <GL/gl.h> <GL/glu.h>)
# ... and the project's headers that most of the editor's sources read.
set(KIVORA_PCH_EDITOR
  "${PROJECT_SOURCE_DIR}/src/foundation/Trace.h"
  "${PROJECT_SOURCE_DIR}/src/control/BaseControl.h"
  "${PROJECT_SOURCE_DIR}/src/render/Window.h")
# ... and the standard headers that most tests read besides.
set(KIVORA_PCH_TESTS <filesystem> <fstream> <sstream> <map> <set> <limits>)
# The layer's sources: its windows and messages, and the display's seam.
set(KIVORA_PCH_PLATFORM
  "${PROJECT_SOURCE_DIR}/platform/include/platform/Window.h"
  "${PROJECT_SOURCE_DIR}/platform/include/platform/RecursiveLock.h"
  "${PROJECT_SOURCE_DIR}/platform/include/platform/Files.h"
  "${PROJECT_SOURCE_DIR}/platform/src/Display.h")
# The libraries beside the editor (the shared parts, the cores of the host, installer,
# probe, web pane, splash and tools) read the trace log's, the registry's and the
# automation types' headers.
set(KIVORA_PCH_LIBRARY
  "${PROJECT_SOURCE_DIR}/src/foundation/Trace.h"
  "${PROJECT_SOURCE_DIR}/src/foundation/Registry.h"
  "${PROJECT_SOURCE_DIR}/src/foundation/Common.h"
  "${PROJECT_SOURCE_DIR}/platform/include/platform/Automation.h"
  "${PROJECT_SOURCE_DIR}/platform/include/platform/Files.h")

if(KIVORA_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # A header compiled into the same bytes is the same header to the compiler cache.
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
endif()

# kivora_precompile(target header...): the target's sources read these first. The list
# goes into a header of the target's own, written only when the list changes: CMake dates
# its own list file like the newest header it names, so a longer or shorter list alone
# would not make the precompiled header again.
function(kivora_precompile target)
  if(KIVORA_PCH)
    set(_lines "")
    foreach(_header ${ARGN})
      if(_header MATCHES "^<")
        string(APPEND _lines "#include ${_header}\n")
      else()
        string(APPEND _lines "#include \"${_header}\"\n")
      endif()
    endforeach()
    set(_list ${CMAKE_CURRENT_BINARY_DIR}/precompiled/${target}.h)
    file(CONFIGURE OUTPUT ${_list} CONTENT "${_lines}" @ONLY)
    target_precompile_headers(${target} PRIVATE ${_list})
  endif()
endfunction()

# kivora_precompile_like(target owner): the target's sources read the headers precompiled
# for `owner`, a target of the same kind compiled with the same options (definitions of
# its own may come on top). Nothing is compiled twice.
function(kivora_precompile_like target owner)
  if(KIVORA_PCH)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
endfunction()
