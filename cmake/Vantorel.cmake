# Build helpers shared by every area of the tree.
#
# Layers (ARCHITECTURE.md): engine areas are standard C++ without Qt; appstate
# areas are QObjects on the main thread; the QML module sits on top. Each
# folder under src/ is one small library named after its area, so an area
# builds and tests without the rest of the tree.

set(VANTOREL_WARNINGS -Wall -Wextra)
if(VANTOREL_WERROR)
  list(APPEND VANTOREL_WARNINGS -Werror)
endif()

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

# Called once all areas are known: `engine` and `appstate` gather them.
function(vantorel_finish_layers)
  get_property(engine_areas GLOBAL PROPERTY VANTOREL_ENGINE_AREAS)
  get_property(appstate_areas GLOBAL PROPERTY VANTOREL_APPSTATE_AREAS)
  add_library(engine INTERFACE)
  target_link_libraries(engine INTERFACE ${engine_areas})
  add_library(appstate INTERFACE)
  target_link_libraries(appstate INTERFACE engine ${appstate_areas})
endfunction()

# vantorel_test(Name [LINKS target ...] [MAIN engine|core|gui])
# One GoogleTest executable from the .cpp files of the current folder. Every
# test process runs as a test host, with its home, data and config folders
# inside the build tree, so nothing can reach the user's real files.
function(vantorel_test name)
  cmake_parse_arguments(TEST "" "MAIN" "LINKS" ${ARGN})
  if(NOT TEST_MAIN)
    set(TEST_MAIN engine)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(test_${name} ${sources})
  target_compile_options(test_${name} PRIVATE ${VANTOREL_WARNINGS})
  target_link_libraries(test_${name} PRIVATE ${TEST_LINKS} test_support test_main_${TEST_MAIN})
  set(sandbox "${CMAKE_BINARY_DIR}/test-sandbox")
  gtest_discover_tests(test_${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      ENVIRONMENT "XCTestSessionIdentifier=ctest;HOME=${sandbox}/home;XDG_DATA_HOME=${sandbox}/data;XDG_CONFIG_HOME=${sandbox}/config;XDG_CACHE_HOME=${sandbox}/cache;QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1"
      TIMEOUT 120)
endfunction()

# Embeds every file under `dir` into a static library; the engine reads them
# with Resources::find (Utilities/Resources.h).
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
endfunction()
