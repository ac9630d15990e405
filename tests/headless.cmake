# The headless runner as a program: replay out, verify, divergence, refusal of bad files, a
# flooding bot, bots at their cap, a bot that writes more than it is asked for; spectator feed
# messages decoded from files.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND TARGET quillrow-headless)
  add_test(NAME headless_replay_roundtrip
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/headless/replay_roundtrip.py $<TARGET_FILE:quillrow-headless>)
  set_tests_properties(headless_replay_roundtrip PROPERTIES TIMEOUT 300)
  add_test(NAME headless_bad_inputs
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/headless/bad_inputs.py $<TARGET_FILE:quillrow-headless>)
  set_tests_properties(headless_bad_inputs PROPERTIES TIMEOUT 300)
endif()
if(Python3_Interpreter_FOUND AND TARGET quillrow-headless)
  add_test(NAME headless_flooding_bot
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/headless/flooding_bot.py $<TARGET_FILE:quillrow-headless>)
  # Labelled long_match: a whole Stress Test of bots at their cap takes minutes under the
  # sanitizers, so the test command plays these against the runner built as ./scripts/run builds
  # the game (scripts/checks/release_build.sh) and leaves them out of the sanitized run.
  set_tests_properties(headless_flooding_bot PROPERTIES TIMEOUT 1500 LABELS long_match)
  add_test(NAME headless_extra_lines_bot
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/headless/extra_lines_bot.py $<TARGET_FILE:quillrow-headless>)
  set_tests_properties(headless_extra_lines_bot PROPERTIES TIMEOUT 1500)
  # Bots that exit, close their pipes, go silent, answer malformed lines or flood their standard
  # error: each said once, stopped at once, the runner's own output bounded.
  add_test(NAME headless_failing_bots
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/headless/failing_bots.py $<TARGET_FILE:quillrow-headless>)
  set_tests_properties(headless_failing_bots PROPERTIES TIMEOUT 1500)
  # Bots that end while a helper holds their pipes: stopped as soon as they end, with their exit
  # code or signal.
  add_test(NAME headless_exiting_bots
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/headless/exiting_bots.py $<TARGET_FILE:quillrow-headless>)
  set_tests_properties(headless_exiting_bots PROPERTIES TIMEOUT 600)
  # A Stress Test of 2,400 ticks with two bots at their cap, played and verified.
  add_test(NAME headless_capped_bot
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/headless/capped_bot.py $<TARGET_FILE:quillrow-headless>)
  set_tests_properties(headless_capped_bot PROPERTIES TIMEOUT 1500 LABELS long_match)
  add_test(NAME headless_spectator_frame
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/headless/spectator_frame_cli.py $<TARGET_FILE:quillrow-headless>)
  set_tests_properties(headless_spectator_frame PROPERTIES TIMEOUT 120)
endif()
