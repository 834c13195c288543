# The layering of the source folders, checked when the build is configured:
# a file may include headers of its own folder and of the folders its
# library links (directly or through them), never of a folder above it.
# Every project header is included by its folder ("json/JsonDocument.h"),
# so the folder of an include is the part before its first "/".

# The project folders an include can name, and the library each one is. From
# the top: app; platform and probes; monitor; history (never included by
# monitor: the app connects the two); push; settings; http and json; text;
# concurrency (tools/: shopsim over text, testing over nothing).
set(VELTRANE_LAYER_FOLDERS concurrency text json http settings push history monitor probes platform app
                           shopsim testing)

# Every folder of src/ and tools/: an include of one that the list above
# does not name would escape the check below, so it fails the configuration
# instead (a new folder is added to the list, with its place in the layers).
file(GLOB _veltrane_folder_paths LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/src/*
     ${PROJECT_SOURCE_DIR}/tools/*)
set(VELTRANE_SOURCE_FOLDERS "")
foreach(path IN LISTS _veltrane_folder_paths)
  if(IS_DIRECTORY ${path})
    get_filename_component(name ${path} NAME)
    list(APPEND VELTRANE_SOURCE_FOLDERS ${name})
  endif()
endforeach()

# veltrane_check_layers(target folder): fails the configuration when a file
# of `folder` (a path under the repository) includes a project folder that
# the target's own links do not reach. Call after the target's links are set.
function(veltrane_check_layers target folder)
  _veltrane_reachable_folders(${target} allowed)
  get_filename_component(own ${folder} NAME)
  if(own STREQUAL "qt" OR own STREQUAL "headless")
    set(own platform)
  endif()
  list(APPEND allowed ${own})
  file(GLOB_RECURSE files ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^#include \"[^\"/]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"/]+)/.*" "\\1" included "${line}")
      file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${file})
      if(included IN_LIST VELTRANE_SOURCE_FOLDERS AND NOT included IN_LIST VELTRANE_LAYER_FOLDERS)
        message(FATAL_ERROR "${where} includes ${included}/, a folder cmake/Layers.cmake does not "
                            "know: add it to VELTRANE_LAYER_FOLDERS")
      endif()
      if(included IN_LIST VELTRANE_LAYER_FOLDERS AND NOT included IN_LIST allowed)
        message(FATAL_ERROR "${where} includes ${included}/, a folder ${target} does not link: "
                            "a folder may only use the folders below it")
      endif()
    endforeach()
  endforeach()
endfunction()

# The folders a target reaches through its project links, itself excluded.
function(_veltrane_reachable_folders target out)
  set(result "")
  set(queue ${target})
  set(seen "")
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(links ${current} LINK_LIBRARIES)
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface)
      if(NOT TARGET ${link})
        continue()
      endif()
      get_target_property(layer ${link} VELTRANE_LAYER)
      if(layer)
        list(APPEND result ${layer})
        list(APPEND queue ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
