# Project-wide compiler settings: warnings for our own targets, and the
# sanitizer builds CI runs the tests with.
set(TEZ_WARNING_FLAGS -Wall -Wextra -Wold-style-cast -Wnon-virtual-dtor)
if(TEZ_WERROR)
  list(APPEND TEZ_WARNING_FLAGS -Werror)
endif()

if((TEZ_SANITIZE OR TEZ_FUZZ) AND TEZ_TSAN)
  message(FATAL_ERROR "TEZ_TSAN cannot be combined with TEZ_SANITIZE or TEZ_FUZZ")
endif()
# "undefined" takes in signed-integer-overflow with both g++ and clang++; it
# is named as well so the integer edges stay checked whatever the group holds.
set(TEZ_UB_CHECKS undefined,signed-integer-overflow)
if(TEZ_SANITIZE)
  add_compile_options(-fsanitize=address,${TEZ_UB_CHECKS} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,${TEZ_UB_CHECKS})
endif()
if(TEZ_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TEZ_FUZZ needs clang++ (libFuzzer): configure with CXX=clang++ CC=clang")
  endif()
  # Everything is instrumented for coverage; only the harnesses link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,${TEZ_UB_CHECKS} -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,${TEZ_UB_CHECKS})
endif()
if(TEZ_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Applies our warning set to a target of this project (not to third-party code).
function(tez_warnings target)
  target_compile_options(${target} PRIVATE ${TEZ_WARNING_FLAGS})
endfunction()

# One static library per folder, taking every source in the folder (new files
# join without touching the build files). A folder without sources yet gives
# an interface library, so dependants link it all the same.
function(tez_folder_library target)
  cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  list(FILTER sources INCLUDE REGEX "\\.cpp$|\\.h$")
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(cpp)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
    tez_warnings(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()
