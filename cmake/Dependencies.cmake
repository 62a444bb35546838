# Toolchain helpers and the libraries the framework's modules need but Debian's
# JUCE package does not link for us.

find_program(TARNWHISTLE_CCACHE ccache)
if(TARNWHISTLE_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${TARNWHISTLE_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${TARNWHISTLE_CCACHE}")
endif()

# Debian's framework, compiled from a copy that carries the project's patches.
include(PatchedFramework)
tarnwhistle_find_patched_juce(7.0.5
    PATCHES "${CMAKE_CURRENT_LIST_DIR}/../juce-patches"
    MODULES juce_audio_plugin_client juce_audio_utils juce_audio_processors juce_audio_formats juce_cryptography
            juce_data_structures juce_dsp juce_gui_extra)
find_package(PkgConfig REQUIRED)

# A shared object links fine with these symbols missing and only fails when a
# host loads it, so they are linked explicitly.
pkg_check_modules(TARNWHISTLE_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)

# The update check's HTTPS goes through libcurl. 7.87 is the first whose
# transfers can end without waiting for a name lookup still under way
# (CURLOPT_QUICK_EXIT); with an older one a name server that does not answer
# would freeze the host when the plug-in closes, so it is refused here.
find_package(CURL 7.87 REQUIRED)
