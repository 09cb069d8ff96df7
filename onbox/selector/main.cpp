/*
 * Passes the command line to ztsel_main and returns its result.
 */
#include "selector.h"

int main(int argc, char** argv) {
    return zsel::ztsel_main(argc, argv);
}
