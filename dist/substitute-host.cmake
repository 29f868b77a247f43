# cmake -DSOURCE=… -DTARGET=… -DGAME_HOST=… -P substitute-host.cmake
# Copies the page script with its host placeholder replaced.
file(READ "${SOURCE}" text)
string(REPLACE "@VALDRUNE_GAME_HOST@" "${GAME_HOST}" text "${text}")
file(WRITE "${TARGET}" "${text}")
