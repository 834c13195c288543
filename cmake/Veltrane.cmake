# Build helpers shared by every folder.

# Warnings and sanitizers go on every target of ours, not on the whole
# directory tree, so third-party code pulled in by find_package stays quiet.
function(veltrane_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()

if(VELTRANE_SANITIZE)
  add_compile_options(-fsanitize=${VELTRANE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${VELTRANE_SANITIZE})
endif()

# Folder order matters: each entry may only depend on entries before it.
# shopsim is the local shop simulator in tools/; http pulls it in because the
# http tests talk to it, and the demo mode of the program runs it.
set(VELTRANE_ALL_COMPONENTS concurrency text json shopsim http monitor probes qt headless app)
set(VELTRANE_DEPS_text concurrency)
set(VELTRANE_DEPS_json text)
set(VELTRANE_DEPS_shopsim text)
set(VELTRANE_DEPS_http text shopsim)
set(VELTRANE_DEPS_monitor json http)
set(VELTRANE_DEPS_probes monitor shopsim)
set(VELTRANE_DEPS_qt monitor)
set(VELTRANE_DEPS_headless monitor)
set(VELTRANE_DEPS_app probes qt headless)

function(veltrane_expand_component name out)
  set(result ${${out}})
  if(NOT name IN_LIST result)
    foreach(dep IN LISTS VELTRANE_DEPS_${name})
      veltrane_expand_component(${dep} result)
    endforeach()
    list(APPEND result ${name})
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(veltrane_component_dir name out)
  if(name STREQUAL "shopsim")
    set(${out} ${PROJECT_SOURCE_DIR}/tools/shopsim PARENT_SCOPE)
  elseif(name STREQUAL "qt" OR name STREQUAL "headless")
    set(${out} ${PROJECT_SOURCE_DIR}/src/platform/${name} PARENT_SCOPE)
  else()
    set(${out} ${PROJECT_SOURCE_DIR}/src/${name} PARENT_SCOPE)
  endif()
endfunction()

macro(veltrane_add_components)
  set(_wanted "")
  if(VELTRANE_COMPONENTS STREQUAL "all")
    set(_requested ${VELTRANE_ALL_COMPONENTS})
  else()
    set(_requested ${VELTRANE_COMPONENTS})
  endif()
  foreach(c IN LISTS _requested)
    veltrane_expand_component(${c} _wanted)
  endforeach()
  set(VELTRANE_ENABLED "")
  foreach(c IN LISTS VELTRANE_ALL_COMPONENTS)
    if(c IN_LIST _wanted)
      veltrane_component_dir(${c} _dir)
      if(EXISTS ${_dir}/CMakeLists.txt)
        add_subdirectory(${_dir} ${CMAKE_BINARY_DIR}/build_${c})
        list(APPEND VELTRANE_ENABLED ${c})
      endif()
    endif()
  endforeach()
  foreach(c IN LISTS VELTRANE_ENABLED)
    if(VELTRANE_TESTS AND EXISTS ${PROJECT_SOURCE_DIR}/tests/${c}/CMakeLists.txt)
      add_subdirectory(tests/${c})
    endif()
    if(VELTRANE_BENCH AND EXISTS ${PROJECT_SOURCE_DIR}/bench/${c}/CMakeLists.txt)
      add_subdirectory(bench/${c})
    endif()
  endforeach()
  # Whole-system tests (faults, stress) need everything up to the probes.
  if(VELTRANE_TESTS AND "probes" IN_LIST VELTRANE_ENABLED AND
     EXISTS ${PROJECT_SOURCE_DIR}/tests/reliability/CMakeLists.txt)
    add_subdirectory(tests/reliability)
  endif()
  message(STATUS "Veltrane components: ${VELTRANE_ENABLED}")
endmacro()

# veltrane_add_test(NAME name SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest binary; every test case becomes a CTest test.
function(veltrane_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  veltrane_target_defaults(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  set(props "")
  if(T_LABELS)
    set(props PROPERTIES LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 ${props})
endfunction()

# veltrane_add_folder_tests(LIBS ... [ALL_TSAN] [TSAN file...] [NO_ASAN file...] [SOURCES extra...])
# Every *_test.cpp in the calling folder becomes one test binary named
# <folder>_<file>, labelled with the folder's name. Only files listed under
# TSAN (or all, with ALL_TSAN) are built in a ThreadSanitizer build; files
# under NO_ASAN are not built in an AddressSanitizer build. The choice is
# made here rather than by CTest labels because the discovered tests carry
# a single label reliably: a second one is lost on the way.
function(veltrane_add_folder_tests)
  cmake_parse_arguments(T "ALL_TSAN" "" "LIBS;TSAN;NO_ASAN;SOURCES" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src IN LISTS tests)
    get_filename_component(base ${src} NAME_WE)
    set(name ${folder}_${base})
    if(VELTRANE_SANITIZE MATCHES "thread" AND NOT (T_ALL_TSAN OR "${base}.cpp" IN_LIST T_TSAN))
      continue()
    endif()
    if(VELTRANE_SANITIZE MATCHES "address" AND "${base}.cpp" IN_LIST T_NO_ASAN)
      continue()
    endif()
    veltrane_add_test(NAME ${name} SOURCES ${src} ${T_SOURCES} LIBS ${T_LIBS} LABELS ${folder})
  endforeach()
endfunction()

# veltrane_add_library(name DEPS ...): one library per src/ folder, made of
# every .cpp in the calling folder.
function(veltrane_add_library name)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tools)
  target_link_libraries(${name} PUBLIC ${L_DEPS})
  veltrane_target_defaults(${name})
endfunction()

# veltrane_add_folder_benchmarks(LIBS ...): every *_bench.cpp in the calling
# folder becomes one Google Benchmark program named bench_<file>. Benchmarks
# are run by hand (see docs/performance.md), never by CTest.
function(veltrane_add_folder_benchmarks)
  cmake_parse_arguments(B "" "" "LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp)
  foreach(src IN LISTS benches)
    get_filename_component(base ${src} NAME_WE)
    add_executable(bench_${base} ${src})
    veltrane_target_defaults(bench_${base})
    target_link_libraries(bench_${base} PRIVATE ${B_LIBS} benchmark::benchmark)
  endforeach()
endfunction()
