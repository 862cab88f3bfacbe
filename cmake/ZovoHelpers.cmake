# Shared build helpers: warnings, test executables per area.
include(GoogleTest)

# zovo_warnings(target): the project's warning set.
function(zovo_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic>
    $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wshadow=local>
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>
    $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)
  if(ZOVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# zovo_library(name area SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library of one area; its folder's parent (src/) is the include root,
# so code includes "platform/clock.h", "model/collect.h" and so on.
function(zovo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  zovo_warnings(${name})
endfunction()

# zovo_test_build(target): test code is built without optimisation in the
# optimised builds: its time is spent in the libraries it calls, which keep
# theirs, while optimising the tests' own code costs a third of their compile
# time. The sanitizer builds keep their own flags.
function(zovo_test_build target)
  if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# A test's time limit: 600 s, and four times that under the thread
# checker, which runs the program's threads some ten times slower (the
# record tests at 100 and 200 frames a second take up to 1,100 s there,
# alone). The limit only ends a test that waits without end; it checks no
# time.
set(ZOVO_TEST_TIMEOUT 600)
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=thread")
  math(EXPR ZOVO_TEST_TIMEOUT "${ZOVO_TEST_TIMEOUT} * 4")
endif()

# zovo_test(area SOURCES ... LIBS ... [LABELS ...] [SERIAL])
# One GoogleTest executable per area, test_<area>, labelled with the area.
# A test's own labels are declared beside it in its file
# (ZOVO_TEST_LABELS, tests/support/test_labels.h); the label serial makes it
# run alone (./test runs those after the others). SERIAL: every test of the
# executable runs alone. Each source is compiled alone, as in every build and
# preset: a file that uses a header it does not include fails ./test too.
function(zovo_test area)
  cmake_parse_arguments(ARG "SERIAL" "" "SOURCES;LIBS;LABELS" ${ARGN})
  set(exe test_${area})
  add_executable(${exe} ${ARG_SOURCES})
  target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  if(NOT TARGET zovo_test_main)
    # The tests' main: each test in a fresh program state, and the labels
    # the tests declare; and the virtual time that moves when every thread
    # of a test sleeps on it.
    add_library(zovo_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp
      ${CMAKE_SOURCE_DIR}/tests/support/virtual_time.cpp)
    target_include_directories(zovo_test_main PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(zovo_test_main PUBLIC zovo_platform GTest::gtest)
    zovo_warnings(zovo_test_main)
  endif()
  target_link_libraries(${exe} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock zovo_test_main Threads::Threads)
  zovo_warnings(${exe})
  zovo_test_build(${exe})
  target_compile_definitions(${exe} PRIVATE ZOVO_TEST_SRC="${CMAKE_SOURCE_DIR}/tests")
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST TEST_LIST ${exe}_TESTS)
  # The discovery script cannot carry list-valued properties; set them on the
  # discovered tests in a script that ctest reads after the discovery's own,
  # with the labels the executable lists for its tests.
  set(labels "${area};${ARG_LABELS}")
  if(ARG_SERIAL)
    list(APPEND labels serial)
  endif()
  set(props_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_props.cmake)
  file(GENERATE OUTPUT ${props_file} CONTENT
"if(${exe}_TESTS)
  set_tests_properties(\${${exe}_TESTS} PROPERTIES
    LABELS \"${labels}\"
    ENVIRONMENT \"QT_QPA_PLATFORM=offscreen;ZOVO_TEST_SRC=${CMAKE_SOURCE_DIR}/tests\"
    TIMEOUT ${ZOVO_TEST_TIMEOUT})
  if(\"${ARG_SERIAL}\")
    set_tests_properties(\${${exe}_TESTS} PROPERTIES RUN_SERIAL TRUE)
  endif()
  execute_process(COMMAND \"$<TARGET_FILE:${exe}>\" --zovo_list_labels
    OUTPUT_VARIABLE listed RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    message(WARNING \"${exe} --zovo_list_labels: \${failed}\")
  endif()
  string(REPLACE \"\\n\" \";\" listed \"\${listed}\")
  foreach(line IN LISTS listed)
    if(line MATCHES \"^([^ ]+) (.+)$\")
      set(test \"\${CMAKE_MATCH_1}\")
      string(REPLACE \",\" \";\" own \"\${CMAKE_MATCH_2}\")
      set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${labels};\${own}\")
      list(FIND own serial at)
      if(NOT at EQUAL -1)
        set_tests_properties(\"\${test}\" PROPERTIES RUN_SERIAL TRUE)
      endif()
    endif()
  endforeach()
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props_file})
endfunction()

# zovo_install_program(target): installs the program beside its libraries
# and links <prefix>/bin/<name> to it.
function(zovo_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${ZOVO_INSTALL_DIR})
  file(RELATIVE_PATH to_program /p/${CMAKE_INSTALL_BINDIR} /p/${ZOVO_INSTALL_DIR})
  set(link "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>")
  install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK ${to_program}/$<TARGET_FILE_NAME:${target}> \"${link}\" SYMBOLIC)
    message(STATUS \"Installing: ${link}\")")
endfunction()

# zovo_area_library(name [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# zovo_library over every *.cpp in the calling folder.
function(zovo_area_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  zovo_library(${name} SOURCES ${sources} ${ARGN})
endfunction()

# zovo_area_tests(area LIBS ... [LABELS ...] [SERIAL]): test_<area> from every
# *.cpp in the calling folder.
function(zovo_area_tests area)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  zovo_test(${area} SOURCES ${sources} ${ARGN})
endfunction()
