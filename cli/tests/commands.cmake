# The command line's answers: exit status and message of the program as a user meets them.
if(VORN_CAE_BUILD_TESTS AND TARGET vorn-cae AND NOT CMAKE_CROSSCOMPILING)
  set(command_out ${CMAKE_CURRENT_BINARY_DIR}/command-out)
  file(MAKE_DIRECTORY ${command_out})
  # name | status | stderr | stdout | arguments: stderr and stdout are regular expressions, "-"
  # for none; an argument "<empty>" at the end stands for an empty one.
  set(command_cases
    "version|0|-|^vorn-cae ${PROJECT_VERSION}\n$|--version"
    "help|0|-|Examples:.*vorn-cae demo|help"
    "help_demo|0|-|--triangles.*--size.*--bands.*--range.*--below.*--above.*--view.*--section AXIS=VALUE.*misses the part is refused.*Exit status|help|demo"
    "help_unknown|2|no command \"frobnicate\"|-|help|frobnicate"
    "unknown_command|2|^vorn-cae: unknown command \"frobnicate\"|-|frobnicate"
    "unknown_command_escaped|2|unknown command \"fro\\\\tb\"|-|fro\tb"
    "unknown_option|2|^vorn-cae: unknown option \"--frobnicate\"|-|--frobnicate"
    "run_missing_file|2|cannot be read: No such file or directory|-|run|${command_out}/missing.json"
  )
  # Inputs that are not files, for both commands: a FIFO (which would block an open), a device
  # (which would never end) and a folder.
  set(hostile ${command_out}/hostile)
  file(MAKE_DIRECTORY ${hostile}/folder.json ${hostile}/folder.stl)
  foreach(pipe pipe.json pipe.stl)
    if(NOT EXISTS ${hostile}/${pipe} AND CMAKE_HOST_UNIX)
      execute_process(COMMAND mkfifo ${hostile}/${pipe})
    endif()
  endforeach()
  list(APPEND command_cases
    # run's own examples and nothing after them but its exit status
    "help_run|0|-|Examples:\n  vorn-cae run examples/scenarios/filler.json +the document on stdout\n  vorn-cae run examples/scenarios/setup.json --trace +with every call the plug-in made\n  vorn-cae run big.json --memory-budget 0 +without the host's budget\n\nExit status: .*, or malformed|help|run"
    "usage_error_names_its_command|2|scenario is required \\(see vorn-cae help run\\)|-|run"
    "run_fifo|2|^vorn-cae run: .*pipe.json: cannot be read: is a FIFO|-|run|${hostile}/pipe.json"
    "run_device|2|^vorn-cae run: /dev/zero: cannot be read: is a device|-|run|/dev/zero"
    "run_folder|2|^vorn-cae run: .*folder.json: cannot be read: Is a directory|-|run|${hostile}/folder.json"
  )
  # A scenario beyond the size run reads, as a sparse file that takes no room on the disk.
  if(CMAKE_HOST_UNIX AND NOT EXISTS ${hostile}/huge.json)
    execute_process(COMMAND truncate -s 257M ${hostile}/huge.json)
  endif()
  if(EXISTS ${hostile}/huge.json)
    list(APPEND command_cases
      "run_too_large|2|^vorn-cae run: .*huge.json: cannot be read: larger than the 268435456 bytes \\(256 MiB\\) a scenario may have\n$|-|run|${hostile}/huge.json")
  endif()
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
    "section_axis_unknown|2|--section: expected AXIS=VALUE with AXIS x, y or z|-|--section|w=3"
    "section_value_garbage|2|--section: .*does not read as a finite number|-|--section|x=3mm"
    "plugin_missing|2|--plugin .*none.so.*No such file|-|--plugin|${command_out}/none.so"
    "files_unknown|2|--files: unknown name .frob.. the names are picture \\(thickness.png\\), .*. or an ending: png, msh|^$|--files|png,frob|--out|${command_out}/files_unknown"
    "files_empty|2|--files: names no file|-|--files|<empty>"
    "files_section_alone|2|--files: section.png is drawn only with --section AXIS=VALUE|^$|--files|section|--out|${command_out}/files_section_alone"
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
    "demo_section_misses|2|--section y=-150.5 misses the part, which spans y from -1.5 to 151.5 mm|-|demo|--section|y=-150.5|--out|${command_out}/demo_section"
    "demo_out_not_a_folder|1|cannot make the out folder|-|demo|--out|${PROJECT_SOURCE_DIR}/CMakeLists.txt/x")
  if(TARGET vorn_sandbox_analysis)
    # Part files that lie: counts the data does not hold, indices outside the vertices, 52 bytes
    # claiming 100 million vertices; each refused with one line before anything is written.
    set(tetra_vertices "0 0 0\n1 0 0\n0 1 0\n0 0 1\n")
    set(tetra_faces "3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n")
    set(ply_header "ply\nformat ascii 1.0\nelement vertex 1000\nproperty float x\nproperty float y\nproperty float z\nelement face 500\nproperty list uchar int vertex_indices\nend_header\n")
    file(WRITE ${hostile}/lying.ply "${ply_header}${tetra_vertices}${tetra_faces}")
    file(WRITE ${hostile}/index_99.off "OFF\n4 1 0\n${tetra_vertices}3 0 1 99\n")
    file(WRITE ${hostile}/index_negative.off "OFF\n4 1 0\n${tetra_vertices}3 0 -3 1\n")
    file(WRITE ${hostile}/huge_count.off "OFF\n100000000 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n")
    file(WRITE ${hostile}/tetra.off "OFF\n4 4 0\n${tetra_vertices}${tetra_faces}")
    file(WRITE ${hostile}/index_99.obj "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99\n")
    list(APPEND command_cases
      "analyse_not_a_mesh|2|^vorn-cae analyse: \".*CMakeLists.txt\": .|-|analyse|${CMAKE_CURRENT_SOURCE_DIR}/CMakeLists.txt|--out|${command_out}/analyse"
      "analyse_method_unknown|2|--method|-|analyse|part.stl|--method|beam"
      "analyse_max_thickness_zero|2|--max-thickness: takes a finite number above 0 \\(mm. leave the option out for the default|-|analyse|part.stl|--max-thickness|0"
      "analyse_ply_counts_beyond_data|2|lying.ply\": the file ends after 8 of the 1000 vertices|-|analyse|${hostile}/lying.ply|--out|${command_out}/analyse_lying_ply"
      "analyse_off_index_beyond|2|index_99.off\": line 7: vertex index 99 is outside|-|analyse|${hostile}/index_99.off|--out|${command_out}/analyse_index_99_off"
      "analyse_off_index_negative|2|line 7: vertex index -3 is outside|-|analyse|${hostile}/index_negative.off|--out|${command_out}/analyse_index_negative_off"
      "analyse_off_tiny_file_huge_count|2|the file ends after 4 of the 100000000 vertices its header declares|-|analyse|${hostile}/huge_count.off|--out|${command_out}/analyse_huge_count"
      "analyse_obj_index_beyond|2|line 4: vertex index 99, but the file lists 3|-|analyse|${hostile}/index_99.obj|--out|${command_out}/analyse_index_99_obj"
      "analyse_fifo|2|pipe.stl\": cannot be read: is a FIFO|-|analyse|${hostile}/pipe.stl|--out|${command_out}/analyse_fifo"
      "analyse_device|2|^vorn-cae analyse: \"/dev/zero\": cannot be read: is a device|-|analyse|/dev/zero|--out|${command_out}/analyse_device"
      "analyse_folder|2|folder.stl\": cannot be read: is a folder|-|analyse|${hostile}/folder.stl|--out|${command_out}/analyse_folder"
      "analyse_section_misses|2|tetra.off\": --section z=-2 misses the part, which spans z from 0 to 1 cm|-|analyse|${hostile}/tetra.off|--unit|cm|--section|z=-2|--out|${command_out}/analyse_section"
      "analyse_fail_below_not_positive|2|--fail-below|-|analyse|part.stl|--fail-below|0"
      "help_analyse|0|-|--fail-below.*--above.*Exit status.*3 some area is thinner than --fail-below|help|analyse"
      "help_analyse_batch|0|-|PART TEXT \\.\\.\\..*Several parts.*--files LIST.*--quiet.*summary.csv and summary.json|help|analyse")
    # --quiet as a script meets it: nothing at all for good parts, only the one line for a bad one.
    file(WRITE ${hostile}/box.obj
      "v 0 0 0\nv 10 0 0\nv 10 10 0\nv 0 10 0\nv 0 0 2\nv 10 0 2\nv 10 10 2\nv 0 10 2\n"
      "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\nf 2 3 7\nf 2 7 6\nf 3 4 8\n"
      "f 3 8 7\nf 4 1 5\nf 4 5 8\n")
    file(WRITE ${hostile}/junk.stl "not a mesh\n")
    list(APPEND command_cases
      "analyse_quiet|0|^$|^$|analyse|${hostile}/box.obj|--quiet|--size|400x300|--out|${command_out}/analyse_quiet"
      "analyse_quiet_batch|0|^$|^$|analyse|${hostile}/box.obj|${hostile}/box.obj|--quiet|--size|400x300|--files|csv|--out|${command_out}/analyse_quiet_batch"
      "analyse_quiet_bad_part|2|^vorn-cae analyse: \".*junk.stl\": |^$|analyse|${hostile}/junk.stl|--quiet|--out|${command_out}/analyse_quiet_bad")
  endif()
  list(APPEND command_cases
    "demo_quiet|0|^$|^$|demo|--quiet|--triangles|2000|--size|400x300|--files|msh|--out|${command_out}/demo_quiet")
  # The largest part the option takes needs about 50 GB; where the machine has less, it is refused.
  cmake_host_system_information(RESULT memory_mib QUERY TOTAL_PHYSICAL_MEMORY)
  if(memory_mib LESS 45000)
    list(APPEND command_cases
      "demo_triangles_beyond_memory|2|would need about [0-9.]+ GB of memory.*this machine has|-|demo|--triangles|50000000")
  endif()
  foreach(case IN LISTS command_cases)
    string(REPLACE "|" ";" fields "${case}")
    list(POP_FRONT fields name status expected_err expected_out)
    set(definitions -DPROGRAM=$<TARGET_FILE:vorn-cae> -DSTATUS=${status} -DSCRATCH=${command_out})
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
    # A run that draws pictures keeps fontconfig's memory to the end, as the plot tests know.
    set_tests_properties(cli_${name} PROPERTIES ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cli/plot/tests/lsan-suppressions.txt:fast_unwind_on_malloc=0:print_suppressions=0")
  endforeach()
endif()
