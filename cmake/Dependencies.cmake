# Toolchain helpers and the libraries the framework's modules need but Debian's
# JUCE package does not link for us.

find_program(TARNWHISTLE_CCACHE ccache)
if(TARNWHISTLE_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${TARNWHISTLE_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${TARNWHISTLE_CCACHE}")
endif()

find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)

# A shared object links fine with these symbols missing and only fails when a
# host loads it, so they are linked explicitly.
pkg_check_modules(TARNWHISTLE_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)

# The framework's web streams go through libcurl on Linux (HTTPS for the update
# check).
find_package(CURL REQUIRED)
