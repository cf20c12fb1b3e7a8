/*
 * Passes the raw arguments to serverMain and returns its exit code.
 */
#include "Main.h"

int main(int argc, char **argv)
{
    return brivane::server::serverMain(argc, argv);
}
