# The layering check: a folder of the project may include headers of its own
# folder and of the folders whose libraries its targets link directly, no
# others. The links stated in each folder's CMakeLists.txt are the rule; CTest
# runs check_layering.cmake over the folders' sources to hold the code to it.
#
# zarquex_add_layering_test(FOLDER...): one test over the named folders.
function(zarquex_add_layering_test)
  # Which folder each project library lives in.
  set(libraries zarquex_format zarquex_platform zarquex_rom zarquex_render zarquex_deflate zarquex_pngwriter zarquex_romtools
    zarquex_demo zarquex_app)
  foreach(library IN LISTS libraries)
    get_target_property(dir ${library} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    set(folder_of_${library} ${folder})
  endforeach()

  set(rules "")
  foreach(folder IN LISTS ARGN)
    set(allowed ${folder})
    get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR}/${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
      else()
        get_target_property(links ${target} LINK_LIBRARIES)
      endif()
      foreach(link IN LISTS links)
        if(DEFINED folder_of_${link})
          list(APPEND allowed ${folder_of_${link}})
        endif()
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES allowed)
    list(JOIN allowed "," allowed)
    list(APPEND rules "${folder}=${allowed}")
  endforeach()

  add_test(NAME layering
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} "-DRULES=${rules}"
      -P ${PROJECT_SOURCE_DIR}/cmake/check_layering.cmake)
endfunction()
