# Configures one small tree per case with the area helpers and checks that it
# configures, or fails with a message naming the offending areas.
#
#   cmake -DHELPERS=cmake/Vantorel.cmake -DWORK=folder -DGENERATOR=Ninja -P AreaRulesTest.cmake

set(stand_ins nlohmann_json::nlohmann_json fmt::fmt Threads::Threads
  Qt6::Core Qt6::Gui Qt6::Qml QCoro6::Core QCoro6::Qml)

# Each case: a name, the area declarations of its tree, and the message it
# must fail with (a regular expression), or "configures".
set(case_names)
macro(area_case name expected)
  list(APPEND case_names ${name})
  set(case_${name}_expected "${expected}")
  set(case_${name}_tree "${ARGN}")
endmacro()

area_case(OneWay "configures"
  "vantorel_engine_area(Base)"
  "vantorel_engine_area(Middle DEPENDS Base)"
  "vantorel_engine_area(Top DEPENDS Middle Base)"
  "vantorel_appstate_area(State DEPENDS engine_Top)")
area_case(TwoAreasBothWays "Areas engine_Developer and engine_Verdicts depend on each other"
  "vantorel_engine_area(Developer DEPENDS Verdicts)"
  "vantorel_engine_area(Verdicts DEPENDS Developer)")
area_case(ThreeAreasInALoop "round a loop [(]engine_A -> engine_B -> engine_C -> engine_A[)]"
  "vantorel_engine_area(A DEPENDS B)"
  "vantorel_engine_area(B DEPENDS C)"
  "vantorel_engine_area(C DEPENDS A)")
area_case(LoopMadeOutsideTheHelper "Areas engine_A and engine_B depend on each other"
  "vantorel_engine_area(A)"
  "vantorel_engine_area(B DEPENDS A)"
  "target_link_libraries(engine_A INTERFACE engine_B)")
area_case(EngineLinksQt "Engine area engine_Sizing links Qt6::Core"
  "vantorel_engine_area(Sizing LIBRARIES Qt6::Core)")
area_case(EngineLinksQtThroughALibrary "Engine area engine_Sizing links Qt6::Gui [(]through helper[)]"
  "add_library(helper INTERFACE)"
  "target_link_libraries(helper INTERFACE Qt6::Gui)"
  "vantorel_engine_area(Sizing LIBRARIES helper)")
area_case(EngineLinksAnAppstateArea "Engine area engine_Junk links appstate_Store"
  "vantorel_appstate_area(Store)"
  "vantorel_engine_area(Junk LIBRARIES appstate_Store)")

set(failures)
foreach(name IN LISTS case_names)
  set(source "${WORK}/${name}/source")
  set(build "${WORK}/${name}/build")
  file(REMOVE_RECURSE "${WORK}/${name}")
  file(MAKE_DIRECTORY "${source}")
  set(text "cmake_minimum_required(VERSION 3.25)\nproject(${name} LANGUAGES NONE)\n")
  foreach(target IN LISTS stand_ins)
    string(APPEND text "add_library(${target} INTERFACE IMPORTED)\n")
  endforeach()
  string(APPEND text "include(\"${HELPERS}\")\n")
  foreach(line IN LISTS case_${name}_tree)
    string(APPEND text "${line}\n")
  endforeach()
  string(APPEND text "vantorel_finish_layers()\n")
  file(WRITE "${source}/CMakeLists.txt" "${text}")

  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${source}" -B "${build}" -G "${GENERATOR}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  # CMake wraps long messages; compare them on one line.
  string(REGEX REPLACE "[ \n]+" " " flat "${output}")
  set(expected "${case_${name}_expected}")
  if(expected STREQUAL "configures")
    if(NOT result EQUAL 0)
      list(APPEND failures "${name}: expected to configure, failed:\n${output}")
    endif()
  elseif(result EQUAL 0)
    list(APPEND failures "${name}: expected to fail with \"${expected}\", configured")
  elseif(NOT flat MATCHES "${expected}")
    list(APPEND failures "${name}: expected \"${expected}\", got:\n${output}")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n\n" report)
  message(FATAL_ERROR "${report}")
endif()
list(LENGTH case_names count)
message(STATUS "${count} area-rule cases hold")
