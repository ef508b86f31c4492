# i686-linux-gnu with Debian's g++-i686-linux-gnu.
set(ZEVLIST_TRIPLE i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
