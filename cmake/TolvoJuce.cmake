# Settings for Debian's JUCE (juce-modules-source), shared by every target that
# compiles JUCE's modules itself: the plug-in's library and the host harness's
# own JUCE build.
#
#   tolvo_use_debian_juce(<target>)
#
# Debian's JUCE leaves out the zlib, libpng and libjpeg code that JUCE bundles,
# so the system's libraries stand in for them; the audio-format readers that
# would need FLAC and Ogg Vorbis are switched off, but Debian's module sources
# still reference those libraries, so they are linked as well. The settings are
# PUBLIC: whatever links the target sees the JUCE headers configured the same
# way as the code it links.
#
# TOLVO_JUCE_CHECKS keeps JUCE's leak detector in release builds and writes
# failed JUCE assertions to the log (standard error when no log file is open):
# a leaked JUCE object shows up as "JUCE Assertion failure in
# juce_LeakedObjectDetector.h" when the library unloads. It is off by default,
# for the builds that go to users; the test trees turn it on (scripts/common.sh)
# and the tests that read those reports skip without it (they see
# JUCE_LOG_ASSERTIONS and JUCE_CHECK_MEMORY_LEAKS through the harness).
option(TOLVO_JUCE_CHECKS "JUCE's leak detector and assertion log in release builds (test builds)" OFF)

function(tolvo_use_debian_juce target)
    target_compile_definitions(${target} PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_INCLUDE_ZLIB_CODE=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        $<$<BOOL:${TOLVO_JUCE_CHECKS}>:JUCE_CHECK_MEMORY_LEAKS=1>
        $<$<BOOL:${TOLVO_JUCE_CHECKS}>:JUCE_LOG_ASSERTIONS=1>)
    target_link_libraries(${target} PUBLIC
        juce::juce_recommended_config_flags
        z png jpeg FLAC vorbisenc vorbisfile vorbis ogg)
    tolvo_quiet_juce_sources(${target})
endfunction()

# JUCE's code is not this project's to fix, and GCC 12 warns inside Debian's
# JUCE 7.0.5 (-Wdangling-pointer in juce_ListenerList.h) in every unit that
# compiles it, and its curl code calls a function that libcurl has deprecated.
# The JUCE module headers are system headers for the target and whatever links
# it, and JUCE's own units (the module sources that the target compiles) are
# built without those two warnings; the project's own code keeps every warning.
function(tolvo_quiet_juce_sources target)
    target_include_directories(${target} SYSTEM PUBLIC "${JUCE_MODULES_DIR}")
    file(GLOB juce_units "${JUCE_MODULES_DIR}/*/*.cpp")
    set_property(SOURCE ${juce_units} TARGET_DIRECTORY ${target} APPEND PROPERTY
        COMPILE_OPTIONS $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer> -Wno-deprecated-declarations)
endfunction()
