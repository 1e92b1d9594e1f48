# The image link editor's EXIF window of the real program: its rows read by the screen reader
# against the exiv2 tool's lines for a camera-like JPEG.
add_test(NAME shell.outside.exif
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/korvella_exif.sh $<TARGET_FILE:Korvella> $<TARGET_FILE:xclose>)
set_tests_properties(shell.outside.exif PROPERTIES TIMEOUT 240)
list(APPEND kv_outside_checks shell.outside.exif)
