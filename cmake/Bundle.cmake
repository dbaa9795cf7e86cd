# The application bundle in the build folder: every executable is copied
# into Vantorel.app/Contents/MacOS beside Contents/Info.plist, so the paths
# the executables find each other by (relative to the bundle) hold in a
# build as in an installed copy.

set(VANTOREL_BUNDLE "${CMAKE_BINARY_DIR}/Vantorel.app")
configure_file("${CMAKE_SOURCE_DIR}/packaging/bundle/Info.plist.in" "${VANTOREL_BUNDLE}/Contents/Info.plist" @ONLY)

# vantorel_bundle_executable(target): copies the target into the bundle
# each time it is built.
function(vantorel_bundle_executable target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "${VANTOREL_BUNDLE}/Contents/MacOS"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE:${target}>" "${VANTOREL_BUNDLE}/Contents/MacOS/"
    VERBATIM)
endfunction()
