include(${CMAKE_CURRENT_LIST_DIR}/UnityBuild.cmake)

# runner_library(NAME DIR... [EXCLUDE FILE...])
# Builds every .cpp/.c under the given folders into one static library.
# New files are picked up at the next build (CONFIGURE_DEPENDS), so adding a
# source file never means editing a list here.
set(RUNNER_LIBRARIES "" CACHE INTERNAL "")
set(RUNNER_PRECOMPILED_HEADERS <algorithm> <atomic> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
    <functional> <map> <memory> <mutex> <string> <vector>)

function(runner_library name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  set(sources "")
  foreach(dir ${ARG_UNPARSED_ARGUMENTS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    list(APPEND sources ${found})
  endforeach()
  foreach(skip ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${skip})
  endforeach()
  if(NOT sources)
    set(stub ${CMAKE_BINARY_DIR}/empty/${name}.cpp)
    file(WRITE ${stub} "// ${name} has no sources yet\n")
    set(sources ${stub})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${RUNNER_LIBRARY_OPTIONS})
  # A function (and a datum) per section: .ci/unreached relinks the runner from these
  # objects with --gc-sections to list the functions nothing reaches.
  if(NOT RUNNER_SANITIZE)
    target_compile_options(${name} PRIVATE -ffunction-sections -fdata-sections)
  endif()
  runner_unity_batches(${name})
  # One precompiled header of the standard library for every runner
  # library, made with the first: parsing <algorithm>, <string> and their
  # kind took most of the time of compiling a typical source file.
  if(NOT RUNNER_LIBRARIES)
    target_precompile_headers(${name} PRIVATE ${RUNNER_PRECOMPILED_HEADERS})
  else()
    list(GET RUNNER_LIBRARIES 0 first)
    target_precompile_headers(${name} REUSE_FROM ${first})
  endif()
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Without the timestamp ccache can reuse the precompiled header.
    target_compile_options(${name} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
  set(RUNNER_LIBRARIES ${RUNNER_LIBRARIES} ${name} CACHE INTERNAL "")
endfunction()

# runner_late_link(LIBRARY ITEM...): LIBRARY links the shared libraries
# ITEM... (imported targets or files) publicly, except for a program that
# loads them late (runner_late_load in tools/LateLoad): that program links
# stubs in their place.
set(RUNNER_LATE_ITEMS "" CACHE INTERNAL "")

function(runner_late_link library)
  foreach(item ${ARGN})
    target_link_libraries(${library} PUBLIC "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:RUNNER_LATE_LOAD>>>:${item}>")
  endforeach()
  set(RUNNER_LATE_ITEMS ${RUNNER_LATE_ITEMS} ${ARGN} CACHE INTERNAL "")
endfunction()

# runner_link_group(NAME): an interface target that links every runner
# library as one group, so references between folders resolve in any order.
function(runner_link_group name)
  add_library(${name} INTERFACE)
  string(REPLACE ";" "," libs "${RUNNER_LIBRARIES}")
  target_link_libraries(${name} INTERFACE "$<LINK_GROUP:RESCAN,${libs}>")
  # The libraries' own link items as they stand now (called once all are
  # linked), each kept as written: runner_late_link's depend on the program.
  foreach(lib ${RUNNER_LIBRARIES})
    get_target_property(items ${lib} INTERFACE_LINK_LIBRARIES)
    if(items)
      target_link_libraries(${name} INTERFACE ${items})
    endif()
  endforeach()
  target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
endfunction()

# runner_fuzz_target(NAME SOURCE... [LINK LIBRARY...])
# A libFuzzer program (when RUNNER_FUZZ is on; nothing otherwise). The
# libraries already carry the coverage hooks; libFuzzer's main is linked
# into this program only. Links runner_core unless LINK names libraries.
function(runner_fuzz_target name)
  if(NOT RUNNER_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  if(NOT ARG_LINK)
    set(ARG_LINK runner_core)
  endif()
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  # Inputs that once failed this target replay as a test of the sanitizer
  # build (each file run once).
  file(GLOB regressions CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/FuzzRegressions/${name}/*)
  if(regressions)
    add_test(NAME fuzz_regressions/${name} COMMAND ${name} ${regressions})
    set_tests_properties(fuzz_regressions/${name} PROPERTIES
      ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;SDL_VIDEODRIVER=offscreen;ALSOFT_DRIVERS=null")
  endif()
endfunction()
