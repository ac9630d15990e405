# The real executable under a real X server (Xvfb): window, menu pixels, Exit, usage errors;
# sign-in, the queue's undo at every way out, local matches, bot processes ending with the game, seat
# rows of bots not playing, spectating, a network match against the scripted match server, a
# whole self-update (version server on 127.0.0.1, swap, relaunch), and FIFOs in the place of
# the files read at start-up.
if(TARGET quillrow-rts)
  find_package(Python3 COMPONENTS Interpreter)
  find_program(QUILLROW_XVFB Xvfb)
  find_program(QUILLROW_XDOTOOL xdotool)
  find_program(QUILLROW_XWININFO xwininfo)
  find_program(QUILLROW_IMPORT import)
  if(Python3_Interpreter_FOUND AND QUILLROW_XVFB AND QUILLROW_XDOTOOL AND QUILLROW_XWININFO AND QUILLROW_IMPORT)
    add_test(NAME e2e_main_window
      COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/e2e/main_window_e2e.py $<TARGET_FILE:quillrow-rts>)
    add_test(NAME e2e_sign_in
      COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/e2e/sign_in_e2e.py $<TARGET_FILE:quillrow-rts>
        ${PROJECT_SOURCE_DIR}/client/src/web/testdata/web_test_server.py)
    add_test(NAME e2e_queue_exit
      COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/e2e/queue_exit_e2e.py $<TARGET_FILE:quillrow-rts>
        ${PROJECT_SOURCE_DIR}/client/src/web/testdata/web_test_server.py)
    add_test(NAME e2e_connect
      COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/e2e/connect_e2e.py $<TARGET_FILE:quillrow-rts>
        ${CMAKE_CURRENT_SOURCE_DIR}/netserver/match_server.py)
    add_test(NAME e2e_update
      COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/e2e/update_e2e.py $<TARGET_FILE:quillrow-rts>
        ${PROJECT_SOURCE_DIR}/client/src/update/testdata/update_server.py)
    add_test(NAME e2e_startup_files
      COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/e2e/startup_files_e2e.py $<TARGET_FILE:quillrow-rts>)
    # Real bots that are not playing: one that ends while a helper holds its pipes, one that ends
    # before its init answer; each stopped or left to the built-in AI at once, its seat's row shown.
    add_test(NAME e2e_bot_seat_rows
      COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/e2e/bot_seat_rows_e2e.py $<TARGET_FILE:quillrow-rts>)
    if(TARGET quillrow-headless)
      add_test(NAME e2e_local_match
        COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/e2e/local_match_e2e.py $<TARGET_FILE:quillrow-rts>
          $<TARGET_FILE:quillrow-headless>)
      # Labelled long_match: it watches a whole Standard match to its end at speed 64, two minutes
      # of simulation under the sanitizers; the test command plays it against the program built
      # as ./scripts/run ships it (scripts/checks/release_build.sh).
      set_tests_properties(e2e_local_match PROPERTIES LABELS long_match)
      # A real bot that is slow to start and then stops reading: the window goes on, and no bot
      # process or helper outlives the game or the headless runner.
      add_test(NAME e2e_bot_processes
        COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/e2e/bot_processes_e2e.py $<TARGET_FILE:quillrow-rts>
          $<TARGET_FILE:quillrow-headless>)
      # Standard error a pipe nobody reads, a bot writing 2 MiB into it: frames, Escape, the
      # window's close and the headless run all go on.
      add_test(NAME e2e_unread_stderr
        COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/e2e/unread_stderr_e2e.py $<TARGET_FILE:quillrow-rts>
          $<TARGET_FILE:quillrow-headless>)
      # A bot whose tree of helpers grows while it is ended, through every way out of the headless
      # runner and the window: nothing of it is left, within the bound; adopted orphans reaped.
      add_test(NAME e2e_bot_tree
        COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/e2e/bot_tree_e2e.py $<TARGET_FILE:quillrow-rts>
          $<TARGET_FILE:quillrow-headless>)
      # The same tree's bot exits while another bot plays on: no sweep at the last bot's end hides
      # what its own end left, so nothing of it may run past the bound.
      add_test(NAME e2e_bot_tree_two_bots
        COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/e2e/bot_tree_two_bots_e2e.py
          $<TARGET_FILE:quillrow-headless>)
    endif()
    # Debian's python3 (not a shim earlier on PATH): the feed server uses python3-websockets.
    if(QUILLROW_SYSTEM_PYTHON)
      add_test(NAME e2e_spectator
        COMMAND ${QUILLROW_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/spectator_e2e.py $<TARGET_FILE:quillrow-rts>
          ${PROJECT_SOURCE_DIR}/client/src/web/testdata/web_test_server.py)
    endif()
    # Window tests spend most of their time waiting (a match played at speed 1, servers that stall):
    # they start first, so the unit tests fill the cores meanwhile instead of them ending alone.
    # Each wait inside gives up after 2 min (WAIT_S); the limit here only stops a test whose
    # script itself hangs, so it leaves room for a slow run on a busy machine.
    get_property(window_tests DIRECTORY PROPERTY TESTS)
    list(FILTER window_tests INCLUDE REGEX "^e2e_")
    set_tests_properties(${window_tests} PROPERTIES COST 1000 TIMEOUT 900)
  else()
    message(WARNING "e2e window test skipped: needs python3, Xvfb, xdotool, xwininfo and imagemagick (scripts/deps.sh)")
  endif()
endif()
