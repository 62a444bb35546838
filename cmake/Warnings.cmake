# Our own sources build cleanly under the framework's recommended warnings. The
# framework's module sources are compiled into the same target, so the flags go
# on our source files rather than on the whole target.
set(TARNWHISTLE_WARNING_FLAGS
    -Wall -Wextra -Wpedantic -Wstrict-aliasing -Wuninitialized
    -Wunused-parameter -Wsign-compare -Wsign-conversion -Wunreachable-code
    -Wcast-align -Wno-implicit-fallthrough
    -Wno-ignored-qualifiers -Wswitch-enum
    -Wredundant-decls -Wno-strict-overflow -Wshadow
    -Woverloaded-virtual -Wreorder -Wzero-as-null-pointer-constant)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND TARNWHISTLE_WARNING_FLAGS -Wno-maybe-uninitialized)
endif()

function(tarnwhistle_apply_warnings)
    foreach(source IN LISTS ARGN)
        set_property(SOURCE "${source}" APPEND PROPERTY COMPILE_OPTIONS ${TARNWHISTLE_WARNING_FLAGS})
    endforeach()
endfunction()
