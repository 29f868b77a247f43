#include "launcher.h"

int main() { valdrune::run(); }
