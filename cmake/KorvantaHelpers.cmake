# Shared CMake helpers.

# Adds every folder below ROOT that holds a CMakeLists.txt, each once, in path order.
# Folders own their build file; a folder never adds its children itself.
function(korvanta_add_subdirectories root)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}"
       "${CMAKE_SOURCE_DIR}/${root}/*/CMakeLists.txt")
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(dir "${list_file}" DIRECTORY)
    set(skip FALSE)
    foreach(ex IN LISTS ARG_EXCLUDE)
      if(dir STREQUAL ex OR dir MATCHES "^${ex}/")
        set(skip TRUE)
      endif()
    endforeach()
    if(NOT skip)
      string(REPLACE "/" "_" bin "${dir}")
      add_subdirectory("${CMAKE_SOURCE_DIR}/${dir}" "${CMAKE_BINARY_DIR}/sub/${bin}")
    endif()
  endforeach()
endfunction()

# korvanta_add_test(NAME name SOURCES ... [LIBS ...] [LABELS unit|ui|backend] [TIMEOUT s])
# One GoogleTest program, run by CTest with the offscreen platform and sanitizer options.
# Every program gets a QApplication from the shared test main (tests/support).
function(korvanta_add_test)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE korvanta_test_main ${ARG_LIBS})
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
  # intercept_tls_get_addr=0: the address sanitizer of GCC 12 (as of LLVM 16 too) takes a block of
  # dynamic thread-local storage that happens to start 16 bytes into a page for the header of an old
  # glibc and reads a made-up address range from it; the leak check at exit then dies scanning that
  # range ("Tracer caught signal 11", about every other run of a test that loads plug-ins). Without
  # the interceptor such blocks are still found through glibc's own table on the heap.
  set_tests_properties(${ARG_NAME} PROPERTIES
    LABELS "${ARG_LABELS}"
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_odr_violation=0:intercept_tls_get_addr=0;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan.supp;KORVANTA_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
endfunction()

# korvanta_add_library(name sources...): one of the project's own libraries. Static, unless the
# build asks for shared ones (KORVANTA_SHARED_LIBS, the test build): then each library is on disk
# once instead of inside every test program that links it.
function(korvanta_add_library name)
  if(KORVANTA_SHARED_LIBS)
    add_library(${name} SHARED ${ARGN})
    # No <name>_EXPORTS define: the objects compile exactly as in the static build (and are
    # found in the compiler cache by either).
    set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
  else()
    add_library(${name} STATIC ${ARGN})
  endif()
endfunction()
