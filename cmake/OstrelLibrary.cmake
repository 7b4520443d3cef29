# ostrel_library(NAME LINK <targets...>)
# Builds every *.cpp of the calling folder (except main.cpp) into one static library. A folder with no
# sources yet becomes an interface library so that its dependants still link.
function(ostrel_library name)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
  endif()
endfunction()

# ostrel_test_suite(NAME LINK <targets...>)
# One GoogleTest executable from every *.cpp of the calling folder; each test is discovered by CTest.
function(ostrel_test_suite name)
  cmake_parse_arguments(ARG "" "" "LINK;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
endfunction()

# ostrel_link_every_object(TARGET LIBRARIES <folder libraries...>)
# Links every object file of the folder libraries into TARGET, not only the archive members something asks
# for: a function defined in two files then fails the link, where an archive would keep whichever copy its
# order finds first.
function(ostrel_link_every_object target)
  cmake_parse_arguments(ARG "" "" "LIBRARIES" ${ARGN})
  foreach(library ${ARG_LIBRARIES})
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${library}>)
  endforeach()
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES})
endfunction()
