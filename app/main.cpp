#include "startup/DesktopHost.h"

int main(int argc, char **argv)
{
    return brivane::host::runDesktopHost(argc, argv);
}
