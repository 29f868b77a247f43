/*
 * Entry point; it hands control to run, which never returns.
 */
#include "app/launcher.h"

int main() { valdrune::run(); }
