/*
 * Entry point: passes the command line unchanged to run_viewer.
 */
#include "app/main_loop.h"

int main(int argc, char** argv)
{
    run_viewer(argc, argv);
}
