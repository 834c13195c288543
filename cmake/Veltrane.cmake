# Build helpers shared by every folder.

include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

# Warnings and sanitizers go on every target of ours, not on the whole
# directory tree, so third-party code pulled in by find_package stays quiet.
function(veltrane_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()

# The hardening Debian builds its packages with: checked libc calls where the
# compiler can see buffer sizes (it needs optimisation), and relocations made
# read-only at start.
add_link_options(LINKER:-z,relro LINKER:-z,now)
if(NOT VELTRANE_SANITIZE AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_definitions(_FORTIFY_SOURCE=2)
endif()

if(VELTRANE_SANITIZE)
  add_compile_options(-fsanitize=${VELTRANE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${VELTRANE_SANITIZE})
endif()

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

# veltrane_library(name LAYER folder [PUBLIC libs...] [PRIVATE libs...]): one
# library per folder, made of every .cpp in the calling folder. Its headers
# are included by folder name ("json/JsonDocument.h") from the root that
# holds the calling folder (src/ or tools/). PUBLIC links are what its
# headers expose; PRIVATE ones only its sources use. The folder may include
# only the folders its links reach (see Layers.cmake).
function(veltrane_library name)
  cmake_parse_arguments(L "" "LAYER" "PUBLIC;PRIVATE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  get_filename_component(parent ${CMAKE_CURRENT_SOURCE_DIR} DIRECTORY)
  if(L_LAYER STREQUAL "platform")
    get_filename_component(parent ${parent} DIRECTORY)
  endif()
  target_include_directories(${name} PUBLIC ${parent})
  target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
  set_target_properties(${name} PROPERTIES VELTRANE_LAYER ${L_LAYER})
  veltrane_target_defaults(${name})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  veltrane_check_layers(${name} ${folder})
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
