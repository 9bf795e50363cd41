// The host program `vorpane` (see VorpaneCommand.h).

#include "host/VorpaneCommand.h"

#include <cstdio>

int main(int argc, char** argv) {
    return host::RunVorpane(argc, argv, stdout, stderr);
}
