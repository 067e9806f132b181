# Precompiled headers: the headers that most sources of a target read are parsed once per
# target instead of once per source (the library of the editor reads about a hundred
# thousand lines of headers per source). KIVORA_PCH turns it off.
option(KIVORA_PCH "Precompile the headers most sources read" ON)

# The standard and OpenGL headers that most sources use.
set(KIVORA_PCH_COMMON
  <cstdint> <cstddef> <cmath> <cstdio> <cstdlib> <cstring> <string> <string_view> <vector>
  <algorithm> <memory> <atomic> <mutex> <functional> <utility> <GL/gl.h> <GL/glu.h>)
# ... and the project's headers that most of the editor's sources read.
set(KIVORA_PCH_EDITOR
  "${PROJECT_SOURCE_DIR}/src/foundation/Trace.h"
  "${PROJECT_SOURCE_DIR}/src/control/BaseControl.h"
  "${PROJECT_SOURCE_DIR}/src/render/Window.h")

if(KIVORA_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # A header compiled into the same bytes is the same header to the compiler cache.
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
endif()

# kivora_precompile(target header...): the target's sources read these first.
function(kivora_precompile target)
  if(KIVORA_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()
