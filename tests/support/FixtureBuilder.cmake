# The fixture builder: the files and folders of the tests' temporary homes
# and of the demo home. Part of every build, tests or not, because
# `vantorel-demo-home` (scripts/run --demo) is made from it.
add_library(fixture_builder STATIC
  "${CMAKE_CURRENT_LIST_DIR}/FixtureTree.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/DemoHome.cpp")
target_include_directories(fixture_builder PUBLIC "${CMAKE_SOURCE_DIR}/tests" "${CMAKE_SOURCE_DIR}/src")
target_compile_options(fixture_builder PRIVATE ${VANTOREL_WARNINGS})
target_link_libraries(fixture_builder PUBLIC engine_Platform)
set_target_properties(fixture_builder PROPERTIES AUTOMOC OFF AUTOUIC OFF)
