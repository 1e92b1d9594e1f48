# A thousand caves' detail pages into a PDF through the real program's print window: the time from
# the answer to the many-pages question to the success box, printed with the page count.
add_test(NAME shell.outside.print
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/korvella_print.sh $<TARGET_FILE:Korvella> $<TARGET_FILE:xclose>)
set_tests_properties(shell.outside.print PROPERTIES TIMEOUT 300)
list(APPEND kv_outside_checks shell.outside.print)
