# The import wizard of the real program: a set written by python3-dbf imported from the navigation
# bar, the saved log's lines, the tables read by python3-dbfread; a set with one key on two caves
# and a cut set refused with the live tables unchanged; without a window manager also a run that
# fills a small tmpfs part-way, undone.
add_test(NAME shell.outside.import
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/korvella_import.sh $<TARGET_FILE:Korvella> $<TARGET_FILE:xclose>)
set_tests_properties(shell.outside.import PROPERTIES TIMEOUT 300)
list(APPEND kv_outside_checks shell.outside.import)
# The same under openbox: frames, focus and stacking as on a desktop.
add_test(NAME shell.outside.import_openbox
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/korvella_import.sh $<TARGET_FILE:Korvella> $<TARGET_FILE:xclose>)
set_tests_properties(shell.outside.import_openbox PROPERTIES TIMEOUT 300 ENVIRONMENT KV_OUTSIDE_WM=openbox)
list(APPEND kv_outside_checks shell.outside.import_openbox)
