// The host program `vorpane` (see VorpaneProgram.h).

#include "host/VorpaneProgram.h"

#include <cstdio>

int main(int argc, char** argv) {
    return host::RunVorpane(argc, argv, stdout, stderr);
}
