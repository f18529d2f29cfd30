# Project-wide compiler settings: warnings for our own targets, and the
# sanitizer builds CI runs the tests with.
set(TEZ_WARNING_FLAGS -Wall -Wextra -Wold-style-cast -Wnon-virtual-dtor)
if(TEZ_WERROR)
  list(APPEND TEZ_WARNING_FLAGS -Werror)
endif()

if(TEZ_SANITIZE AND TEZ_TSAN)
  message(FATAL_ERROR "TEZ_SANITIZE and TEZ_TSAN cannot be combined")
endif()
if(TEZ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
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
