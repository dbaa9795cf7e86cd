# Build helpers shared by every area of the tree.
#
# Layers (ARCHITECTURE.md): engine areas are standard C++ without Qt; appstate
# areas are QObjects on the main thread; the QML module sits on top. Each
# folder under src/ is one small library named after its area, so an area
# builds and tests without the rest of the tree. Two rules are enforced when
# the tree is configured: no two areas depend on each other (directly or
# round a longer loop), and no engine area links Qt. Only targets that hold
# QObjects run moc.

# A precompiled header that cannot be used is reported and read as text.
set(VANTOREL_WARNINGS -Wall -Wextra -Winvalid-pch -Wno-error=invalid-pch)
if(VANTOREL_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # In a batch every source is an included file, and g++ then warns about each
  # coroutine frame that holds a type of the source's anonymous namespace.
  list(APPEND VANTOREL_WARNINGS -Wno-subobject-linkage)
endif()
if(VANTOREL_WERROR)
  list(APPEND VANTOREL_WARNINGS -Werror)
endif()

# Precompiled headers: one holder target per kind of target compiles the
# header once (cmake/precompiled/), and every target of that kind reuses it.
# The engine's holder also compiles the JSON value's members, which the
# header declares as compiled elsewhere, so every user links it.
function(_vantorel_pch_holder name header source)
  add_library(${name} STATIC "${CMAKE_SOURCE_DIR}/cmake/precompiled/${source}")
  target_precompile_headers(${name} PRIVATE "${CMAKE_SOURCE_DIR}/cmake/precompiled/${header}")
  target_compile_options(${name} PRIVATE ${VANTOREL_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARGN})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF UNITY_BUILD OFF)
endfunction()

# Called once before the areas are added.
function(vantorel_define_precompiled_headers)
  if(NOT VANTOREL_PRECOMPILED_HEADERS)
    return()
  endif()
  set(base nlohmann_json::nlohmann_json fmt::fmt Threads::Threads)
  set(qt Qt6::Core Qt6::Qml QCoro6::Core QCoro6::Qml)
  _vantorel_pch_holder(pch_engine Engine.h JsonValue.cpp ${base})
  _vantorel_pch_holder(pch_appstate Appstate.h Holder.cpp ${base} ${qt})
  _vantorel_pch_holder(pch_views Views.h Holder.cpp ${base} ${qt} Qt6::Quick Qt6::Gui)
  if(VANTOREL_BUILD_TESTS)
    _vantorel_pch_holder(pch_engine_tests EngineTests.h Holder.cpp ${base} GTest::gmock GTest::gtest)
    _vantorel_pch_holder(pch_qt_tests QtTests.h Holder.cpp ${base} ${qt} GTest::gmock GTest::gtest)
  endif()
endfunction()

# vantorel_use_precompiled_headers(target kind): kind is engine, appstate,
# views, engine_tests or qt_tests.
function(vantorel_use_precompiled_headers target kind)
  if(NOT VANTOREL_PRECOMPILED_HEADERS OR NOT TARGET pch_${kind})
    return()
  endif()
  target_precompile_headers(${target} REUSE_FROM pch_${kind})
  target_link_libraries(${target} PRIVATE pch_engine)
endfunction()

function(_vantorel_area_sources out_var)
  file(GLOB sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()

function(_vantorel_add_area target layer)
  cmake_parse_arguments(AREA "" "" "DEPENDS;LIBRARIES" ${ARGN})
  _vantorel_area_sources(sources)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(sources)
    add_library(${target} STATIC)
    _vantorel_area_sources(all_sources)
    target_sources(${target} PRIVATE ${all_sources})
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    target_compile_options(${target} PRIVATE ${VANTOREL_WARNINGS})
    if(layer STREQUAL "ENGINE")
      vantorel_use_precompiled_headers(${target} engine)
    else()
      vantorel_use_precompiled_headers(${target} appstate)
    endif()
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${CMAKE_SOURCE_DIR}/src")
    set(scope INTERFACE)
  endif()
  foreach(dep IN LISTS AREA_DEPENDS)
    target_link_libraries(${target} ${scope} ${dep})
  endforeach()
  target_link_libraries(${target} ${scope}
    nlohmann_json::nlohmann_json fmt::fmt Threads::Threads ${AREA_LIBRARIES})
  set_property(GLOBAL APPEND PROPERTY VANTOREL_${layer}_AREAS ${target})
  set_property(GLOBAL APPEND PROPERTY VANTOREL_AREAS ${target})
endfunction()

# vantorel_engine_area(Name [DEPENDS Area ...] [LIBRARIES lib ...])
# Defines engine_<Name> from the sources of the current folder. DEPENDS names
# other engine areas (engine_ prefix implied).
function(vantorel_engine_area name)
  cmake_parse_arguments(AREA "" "" "DEPENDS;LIBRARIES" ${ARGN})
  set(deps)
  foreach(dep IN LISTS AREA_DEPENDS)
    list(APPEND deps engine_${dep})
  endforeach()
  _vantorel_add_area(engine_${name} ENGINE DEPENDS ${deps} LIBRARIES ${AREA_LIBRARIES})
  if(TARGET engine_${name})
    get_target_property(kind engine_${name} TYPE)
    if(NOT kind STREQUAL "INTERFACE_LIBRARY")
      set_target_properties(engine_${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
    endif()
  endif()
endfunction()

# vantorel_appstate_area(Name [DEPENDS target ...] [LIBRARIES lib ...])
# Defines appstate_<Name>: QObjects over the engine. DEPENDS takes full target
# names (engine_Junk, appstate_Store, ...).
function(vantorel_appstate_area name)
  cmake_parse_arguments(AREA "" "" "DEPENDS;LIBRARIES" ${ARGN})
  _vantorel_add_area(appstate_${name} APPSTATE DEPENDS ${AREA_DEPENDS}
    LIBRARIES Qt6::Core Qt6::Qml QCoro6::Core QCoro6::Qml ${AREA_LIBRARIES})
  if(TARGET appstate_${name})
    get_target_property(kind appstate_${name} TYPE)
    if(NOT kind STREQUAL "INTERFACE_LIBRARY")
      set_target_properties(appstate_${name} PROPERTIES AUTOMOC ON)
    endif()
  endif()
endfunction()

# What a target links, however it was told to (the helpers' DEPENDS and
# LIBRARIES, or a target_link_libraries of its own).
function(_vantorel_links target out_var)
  set(result)
  foreach(property IN ITEMS LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(links ${target} ${property})
    if(links)
      foreach(link IN LISTS links)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        list(APPEND result "${link}")
      endforeach()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out_var} "${result}" PARENT_SCOPE)
endfunction()

# Depth-first walk of what the areas link; an area met again while it is still
# open closes a loop, reported with every area on it.
function(_vantorel_visit_area area trail)
  get_property(state GLOBAL PROPERTY _VANTOREL_VISIT_${area})
  if(state STREQUAL "done")
    return()
  endif()
  if(state STREQUAL "open")
    list(FIND trail ${area} start)
    list(SUBLIST trail ${start} -1 loop)
    list(LENGTH loop length)
    list(APPEND loop ${area})
    list(JOIN loop " -> " path)
    if(length EQUAL 2)
      list(GET loop 1 other)
      message(FATAL_ERROR "Areas ${area} and ${other} depend on each other (${path}). "
        "Areas depend one way: move what both need into one of them or into a smaller area below both.")
    endif()
    message(FATAL_ERROR "Areas depend on each other round a loop (${path}). "
      "Areas depend one way: move what the loop shares into an area below it.")
  endif()
  set_property(GLOBAL PROPERTY _VANTOREL_VISIT_${area} open)
  get_property(areas GLOBAL PROPERTY VANTOREL_AREAS)
  _vantorel_links(${area} depends)
  foreach(dep IN LISTS depends)
    if(dep IN_LIST areas)
      _vantorel_visit_area(${dep} "${trail};${area}")
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY _VANTOREL_VISIT_${area} done)
endfunction()

function(_vantorel_refuse_area_loops)
  get_property(areas GLOBAL PROPERTY VANTOREL_AREAS)
  foreach(area IN LISTS areas)
    _vantorel_visit_area(${area} "")
  endforeach()
endfunction()

# The first Qt library in what `item` brings in through targets that are not
# areas (each area is checked on its own), or nothing.
function(_vantorel_qt_in item out_var)
  set(found "")
  if(item MATCHES "^(Qt[0-9]*|QCoro[0-9]*)::" OR item MATCHES "(^|/)libQt[0-9]" OR item MATCHES "^(appstate|VantorelViews)")
    set(found "${item}")
  elseif(TARGET ${item})
    get_property(areas GLOBAL PROPERTY VANTOREL_AREAS)
    get_property(seen GLOBAL PROPERTY _VANTOREL_QT_SEEN)
    if(NOT item IN_LIST areas AND NOT item IN_LIST seen)
      set_property(GLOBAL APPEND PROPERTY _VANTOREL_QT_SEEN ${item})
      _vantorel_links(${item} links)
      foreach(link IN LISTS links)
        _vantorel_qt_in("${link}" inner)
        if(inner)
          set(found "${inner} (through ${item})")
          break()
        endif()
      endforeach()
    endif()
  endif()
  set(${out_var} "${found}" PARENT_SCOPE)
endfunction()

function(_vantorel_refuse_qt_in_engine)
  get_property(engine_areas GLOBAL PROPERTY VANTOREL_ENGINE_AREAS)
  foreach(area IN LISTS engine_areas)
    set_property(GLOBAL PROPERTY _VANTOREL_QT_SEEN "")
    _vantorel_links(${area} libraries)
    foreach(library IN LISTS libraries)
      _vantorel_qt_in("${library}" qt)
      if(qt)
        message(FATAL_ERROR "Engine area ${area} links ${qt}. "
          "The engine is standard C++ without Qt: move the Qt code to an appstate area.")
      endif()
    endforeach()
  endforeach()
endfunction()

# Called once all areas are known: refuses loops between areas and Qt in the
# engine, then `engine` and `appstate` gather the areas.
function(vantorel_finish_layers)
  _vantorel_refuse_area_loops()
  _vantorel_refuse_qt_in_engine()
  get_property(engine_areas GLOBAL PROPERTY VANTOREL_ENGINE_AREAS)
  get_property(appstate_areas GLOBAL PROPERTY VANTOREL_APPSTATE_AREAS)
  add_library(engine INTERFACE)
  target_link_libraries(engine INTERFACE ${engine_areas})
  add_library(appstate INTERFACE)
  target_link_libraries(appstate INTERFACE engine ${appstate_areas})
endfunction()

# The layer a test belongs to, its CTest label (`ctest -L engine`): a test of
# an appstate area or with a Qt main is `appstate`, one that loads QML is `ui`,
# the rest `engine`.
function(_vantorel_test_layer main links out_var)
  set(layer engine)
  if(main STREQUAL "gui")
    set(layer ui)
  elseif(main STREQUAL "core")
    set(layer appstate)
  endif()
  foreach(link IN LISTS links)
    if(link MATCHES "^appstate")
      set(layer appstate)
    endif()
  endforeach()
  set(${out_var} ${layer} PARENT_SCOPE)
endfunction()

# vantorel_test(Name [LINKS target ...] [MAIN engine|core|gui] [PRECOMPILED none]
#               [PROCESS_PER_TEST])
# One GoogleTest executable from the .cpp files of the current folder, run as
# one CTest test per suite (or per test with PROCESS_PER_TEST). Every
# test process makes its own sandbox (tests/support/Sandbox.h) with its home,
# data, config and cache folders and runs as a test host, so nothing can reach
# the user's real files and parallel tests never share one.
function(vantorel_test name)
  cmake_parse_arguments(TEST "PROCESS_PER_TEST" "MAIN;PRECOMPILED" "LINKS" ${ARGN})
  if(NOT TEST_MAIN)
    set(TEST_MAIN engine)
  endif()
  _vantorel_test_layer("${TEST_MAIN}" "${TEST_LINKS}" layer)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(test_${name} ${sources})
  target_compile_options(test_${name} PRIVATE ${VANTOREL_WARNINGS})
  target_link_libraries(test_${name} PRIVATE ${TEST_LINKS} test_support test_main_${TEST_MAIN})
  if(layer STREQUAL "engine")
    set_target_properties(test_${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
    vantorel_use_precompiled_headers(test_${name} engine_tests)
  elseif(NOT TEST_PRECOMPILED STREQUAL "none")
    vantorel_use_precompiled_headers(test_${name} qt_tests)
  endif()
  set(granularity suite)
  if(TEST_PROCESS_PER_TEST)
    set(granularity test)
  endif()
  _vantorel_add_test_suites(test_${name} ${layer} ${granularity})
endfunction()

# One CTest test per GoogleTest suite of `target`, listed just before the
# tests run (cmake/TestSuites.cmake), so a rebuilt program is listed again.
function(_vantorel_add_test_suites target layer granularity)
  set(environment "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  # Suites that share something outside their sandbox take its lock:
  # vantorel_test_resource_lock() fills the property.
  set(locks "$<TARGET_PROPERTY:${target},VANTOREL_RESOURCE_LOCKS>")
  # A program whose tests each take long (vantorel_test_cost()) has them
  # started first, so short ones fill the run's end, not a lone long one.
  set(cost "$<TARGET_PROPERTY:${target},VANTOREL_TEST_COST>")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(binary [==[$<TARGET_FILE:${target}>]==])
if(NOT EXISTS [==[${ctest_file}]==] OR \"\${binary}\" IS_NEWER_THAN [==[${ctest_file}]==]
   OR \"\${CMAKE_CURRENT_LIST_FILE}\" IS_NEWER_THAN [==[${ctest_file}]==])
  include([==[${CMAKE_SOURCE_DIR}/cmake/TestSuites.cmake]==])
  vantorel_write_test_suites(\"\${binary}\" [==[${ctest_file}]==] [==[${CMAKE_CURRENT_BINARY_DIR}]==]
    ${layer} 600 ${granularity} [==[${environment}]==] [==[${locks}]==] \"${cost}\")
endif()
include([==[${ctest_file}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# The suites `suites` of the test program of `name` hold the CTest resource
# lock `lock` while they run, so no two of them run at the same time.
function(vantorel_test_resource_lock name lock)
  foreach(suite IN LISTS ARGN)
    set_property(TARGET test_${name} APPEND PROPERTY VANTOREL_RESOURCE_LOCKS "${suite}=${lock}")
  endforeach()
endfunction()

# Every test of the program of `name` is started before those of programs
# without a cost: `seconds` is about how long one of them takes.
function(vantorel_test_cost name seconds)
  set_property(TARGET test_${name} PROPERTY VANTOREL_TEST_COST "${seconds}")
endfunction()

# Embeds every file under `dir` into a static library; the engine reads them
# with Resources::find (Platform/Resources.h).
function(vantorel_embed_resources target dir)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${dir}/*")
  set(out "${CMAKE_BINARY_DIR}/generated/EmbeddedResources.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DDIR=${dir} -DOUT=${out} -P "${CMAKE_SOURCE_DIR}/cmake/EmbedResources.cmake"
    DEPENDS ${files} "${CMAKE_SOURCE_DIR}/cmake/EmbedResources.cmake"
    COMMENT "Embedding bundle resources"
    VERBATIM)
  add_library(${target} STATIC "${out}")
  set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
endfunction()
