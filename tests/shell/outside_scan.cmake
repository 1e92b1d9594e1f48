# The image link editor's scanning in the real program over SANE's test backend: Select Source,
# scans saved as JPEG, TIFF and a 1-bit PNG compared with scanimage's, the link's stored folder, and
# the error box without a device.
add_test(NAME shell.outside.scan
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/korvella_scan.sh $<TARGET_FILE:Korvella> $<TARGET_FILE:xclose>
                 ${CMAKE_SOURCE_DIR}/tests/fixtures/sane)
set_tests_properties(shell.outside.scan PROPERTIES TIMEOUT 300)
list(APPEND kv_outside_checks shell.outside.scan)
