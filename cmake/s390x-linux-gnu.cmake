# s390x-linux-gnu with Debian's g++-s390x-linux-gnu.
set(ZEVLIST_TRIPLE s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
