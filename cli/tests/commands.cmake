# The command line's answers: exit status and message of the program as a user meets them.
if(VORN_CAE_BUILD_TESTS AND TARGET vorn-cae AND NOT CMAKE_CROSSCOMPILING)
  set(command_out ${CMAKE_CURRENT_BINARY_DIR}/command-out)
  file(MAKE_DIRECTORY ${command_out})
  # name | status | stderr | stdout | arguments: stderr and stdout are regular expressions, "-"
  # for none; an argument "<empty>" at the end stands for an empty one.
  set(command_cases
    "version|0|-|^vorn-cae ${PROJECT_VERSION}\n$|--version"
    "help|0|-|Examples:.*vorn-cae demo|help"
    "help_demo|0|-|--triangles.*--size.*--bands.*--range.*--below.*--above.*--view.*Exit status|help|demo"
    "help_unknown|2|no command \"frobnicate\"|-|help|frobnicate"
    "unknown_command|2|^vorn-cae: unknown command \"frobnicate\"|-|frobnicate"
    "unknown_command_escaped|2|unknown command \"fro\\\\tb\"|-|fro\tb"
    "unknown_option|2|^vorn-cae: unknown option \"--frobnicate\"|-|--frobnicate"
    "run_missing_file|2|cannot be read: No such file or directory|-|run|${command_out}/missing.json"
  )
  # The plot options mean the same in every plotting command: each case runs once per command,
  # `analyse` with a part that is never read, since the options are refused first.
  set(plot_commands demo)
  if(TARGET vorn_sandbox_analysis)
    list(APPEND plot_commands "analyse|${command_out}/unread.stl")
  endif()
  set(plot_option_cases
    "empty_out|2|--out needs a folder name|-|--out|<empty>"
    "size_overflow|2|--size.*do not read or are out of range|-|--size|4294968896x1000"
    "size_too_small|2|too small.*at least [0-9]+x[0-9]+ pixels|-|--size|200x600"
    "size_garbage|2|--size|-|--size|1600x1000px"
    "bands_too_many|2|--bands|-|--bands|40"
    "bands_too_few|2|--bands|-|--bands|1"
    "range_reversed|2|MIN must be below MAX|-|--range=3:1"
    "below_not_positive|2|--below|-|--below|0"
    "above_not_positive|2|--above|-|--above|-1"
    "above_at_below|2|--above 2 mm must lie above --below 2 mm|-|--below|2|--above|2"
    "above_under_below|2|--above 1.5 mm must lie above --below 3 mm|-|--below|3|--above|1.5"
    "view_unknown|2|--view: takes iso, top, front or side|-|--view|diagonal"
    "plugin_missing|2|--plugin .*none.so.*No such file|-|--plugin|${command_out}/none.so"
  )
  foreach(command IN LISTS plot_commands)
    string(REGEX REPLACE "\\|.*" "" command_name "${command}")
    foreach(case IN LISTS plot_option_cases)
      string(REPLACE "|" ";" fields "${case}")
      list(POP_FRONT fields name status expected_err expected_out)
      string(REPLACE ";" "|" rest "${fields}")
      list(APPEND command_cases "${command_name}_${name}|${status}|${expected_err}|${expected_out}|${command}|${rest}")
    endforeach()
  endforeach()
  # analyse makes its out folder once the part has been read, so that a bad part leaves nothing.
  list(APPEND command_cases
    "demo_out_not_a_folder|1|cannot make the out folder|-|demo|--out|${PROJECT_SOURCE_DIR}/CMakeLists.txt/x")
  if(TARGET vorn_sandbox_analysis)
    list(APPEND command_cases
      "analyse_not_a_mesh|2|^vorn-cae analyse: \".*CMakeLists.txt\": .|-|analyse|${CMAKE_CURRENT_SOURCE_DIR}/CMakeLists.txt|--out|${command_out}/analyse"
      "analyse_method_unknown|2|--method|-|analyse|part.stl|--method|beam"
      "analyse_fail_below_not_positive|2|--fail-below|-|analyse|part.stl|--fail-below|0"
      "help_analyse|0|-|--fail-below.*--above.*Exit status.*3 some area is thinner than --fail-below|help|analyse")
  endif()
  # The largest part the option takes needs about 50 GB; where the machine has less, it is refused.
  cmake_host_system_information(RESULT memory_mib QUERY TOTAL_PHYSICAL_MEMORY)
  if(memory_mib LESS 45000)
    list(APPEND command_cases
      "demo_triangles_beyond_memory|2|would need about [0-9.]+ GB of memory.*this machine has|-|demo|--triangles|50000000")
  endif()
  foreach(case IN LISTS command_cases)
    string(REPLACE "|" ";" fields "${case}")
    list(POP_FRONT fields name status expected_err expected_out)
    set(definitions -DPROGRAM=$<TARGET_FILE:vorn-cae> -DSTATUS=${status})
    list(GET fields -1 last)
    if(last STREQUAL "<empty>")
      list(POP_BACK fields)
      list(APPEND definitions -DEMPTY_LAST=1)
    endif()
    string(REPLACE ";" "|" joined "${fields}")
    list(APPEND definitions "-DARGS=${joined}")
    if(NOT expected_err STREQUAL "-")
      list(APPEND definitions "-DSTDERR=${expected_err}")
    endif()
    if(NOT expected_out STREQUAL "-")
      list(APPEND definitions "-DSTDOUT=${expected_out}")
    endif()
    if(NOT status STREQUAL "0")
      list(APPEND definitions -DONE_LINE=1)
    endif()
    add_test(NAME cli_${name}
      COMMAND ${CMAKE_COMMAND} ${definitions} -P ${CMAKE_CURRENT_LIST_DIR}/check_command.cmake)
  endforeach()
endif()
