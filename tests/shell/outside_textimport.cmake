# The text conversion wizard of the real program: a UTF-8 file converted after one Move down and
# read back by python3-dbfread, a file holding "Ω" refused with its line and ImportTmp.DBF unchanged,
# page 4 opening the import wizard on step 2 with the name locked.
add_test(NAME shell.outside.textimport
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/korvella_textimport.sh $<TARGET_FILE:Korvella> $<TARGET_FILE:xclose>)
set_tests_properties(shell.outside.textimport PROPERTIES TIMEOUT 240)
list(APPEND kv_outside_checks shell.outside.textimport)
# The same under openbox: frames, focus and stacking as on a desktop.
add_test(NAME shell.outside.textimport_openbox
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/korvella_textimport.sh $<TARGET_FILE:Korvella> $<TARGET_FILE:xclose>)
set_tests_properties(shell.outside.textimport_openbox PROPERTIES TIMEOUT 240 ENVIRONMENT KV_OUTSIDE_WM=openbox)
list(APPEND kv_outside_checks shell.outside.textimport_openbox)
