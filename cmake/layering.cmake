# The layering check: each target of the project may include headers of its
# own folder and of the folders of the project libraries it links directly,
# no others, so that a file of one target cannot lean on a library that only
# another target of the same folder links. The links stated in each folder's
# CMakeLists.txt are the rule; CTest runs check_layering.cmake over the
# targets' sources, and the headers of their folder that they include, to
# hold the code to it.
#
# zarquex_add_layering_test(FOLDER...): one test over the targets of the
# named folders.
function(zarquex_add_layering_test)
  # Which folder each project library lives in.
  set(libraries zarquex_format zarquex_platform zarquex_rom zarquex_render zarquex_deflate zarquex_pngwriter zarquex_output
    zarquex_mappicture zarquex_sheets zarquex_tiled zarquex_tiled_reader zarquex_page zarquex_levelimport zarquex_art zarquex_artpng zarquex_romtools zarquex_demo zarquex_app)
  foreach(library IN LISTS libraries)
    if(NOT TARGET ${library})
      continue()  # left out of this build (a library it needs is missing)
    endif()
    get_target_property(dir ${library} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    set(folder_of_${library} ${folder})
  endforeach()

  # One line per target: target|folder|sources|allowed folders; one per
  # folder: |folder||what any of its targets may include, for the files no
  # target compiles (an interface library's headers, another system's
  # sources).
  set(lines "")
  foreach(folder IN LISTS ARGN)
    set(folderAllowed ${folder})
    get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR}/${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "LIBRARY|EXECUTABLE")
        continue()
      endif()
      set(allowed ${folder})
      if(type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
        set(sources "")
      else()
        get_target_property(links ${target} LINK_LIBRARIES)
        get_target_property(sources ${target} SOURCES)
      endif()
      foreach(link IN LISTS links)
        if(DEFINED folder_of_${link})
          list(APPEND allowed ${folder_of_${link}})
        endif()
      endforeach()
      list(REMOVE_DUPLICATES allowed)
      list(APPEND folderAllowed ${allowed})
      list(JOIN sources "," sources)
      list(JOIN allowed "," allowed)
      string(APPEND lines "${target}|${folder}|${sources}|${allowed}\n")
    endforeach()
    list(REMOVE_DUPLICATES folderAllowed)
    list(JOIN folderAllowed "," folderAllowed)
    string(APPEND lines "|${folder}||${folderAllowed}\n")
  endforeach()
  # Generated, so that a source chosen by a generator expression (one file
  # per system) is named as the build compiles it.
  set(rulesFile ${PROJECT_BINARY_DIR}/layering_rules.txt)
  file(GENERATE OUTPUT ${rulesFile} CONTENT "${lines}")

  add_test(NAME layering
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DRULES_FILE=${rulesFile}
      -P ${PROJECT_SOURCE_DIR}/cmake/check_layering.cmake)
endfunction()
