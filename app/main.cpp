/*
 * Passes the command line to runVedu, whose result becomes the exit status.
 */
#include "app/Startup.h"

int main(int argc, char** argv) { return runVedu(argc, argv); }
