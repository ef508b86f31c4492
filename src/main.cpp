#include "run.h"

#ifdef _WIN32
// The command line in UTF-16, so that any file name reaches the run intact.
int wmain(int argc, wchar_t** argv)
#else
int main(int argc, char** argv)
#endif
{
    return static_cast<int>(run(argc, argv));
}
