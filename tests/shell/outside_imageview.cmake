# The image link editor of the real program: the zoom steps counted in screen pixels, and a fitted
# and an unfitted print made through the real print dialog into PDF files that poppler reads.
add_test(NAME shell.outside.imageview
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/korvella_imageview.sh $<TARGET_FILE:Korvella> $<TARGET_FILE:xclose>)
set_tests_properties(shell.outside.imageview PROPERTIES TIMEOUT 300)
list(APPEND kv_outside_checks shell.outside.imageview)
