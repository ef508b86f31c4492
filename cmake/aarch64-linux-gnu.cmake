# aarch64-linux-gnu with Debian's g++-aarch64-linux-gnu.
set(ZEVLIST_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
