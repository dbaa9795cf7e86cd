# Configures the project with each preset a script builds with, in a folder
# of its own, and fails on any warning CMake prints on the way: a newcomer
# running scripts/run or scripts/test sees none.
#
#   cmake -DSOURCE=checkout -DWORK=folder -DPRESETS=release,asan -P PresetsTest.cmake

string(REPLACE "," ";" presets "${PRESETS}")
set(failures)
foreach(preset IN LISTS presets)
  set(build "${WORK}/${preset}")
  file(REMOVE_RECURSE "${build}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${build}" --preset "${preset}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors)
  file(REMOVE_RECURSE "${build}")
  if(NOT status EQUAL 0)
    list(APPEND failures "preset ${preset} did not configure:\n${errors}")
  elseif("${output}${errors}" MATCHES "CMake (Deprecation )?Warning")
    list(APPEND failures "preset ${preset} warned:\n${errors}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
if(failures)
  string(JOIN "\n" message ${failures})
  message(FATAL_ERROR "${message}")
endif()
