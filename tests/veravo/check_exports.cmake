# Checks that LIBRARY's dynamic symbol table defines exactly the C interface.
set(expected
  close_log_file get_param leaf_detect_get_contour leaf_detect_process_from_buffer
  load_image load_image_height plant_detect_load_image plant_detect_process
  plant_detect_process_from_buffer plant_detect_save_processed_image ply_change_colors
  ply_change_colors_auto process_image save_image set_param use_log_file)
find_program(NM nm REQUIRED)
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(found)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
    list(APPEND found ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "Exported symbols differ.\n  expected: ${expected}\n  found:    ${found}")
endif()
message(STATUS "${LIBRARY}: the 16 C names, nothing else")
