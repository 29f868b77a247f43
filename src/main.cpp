/*
 * Loads the player's settings, discards them, and returns zero.
 */
#include "settings_store.h"

int main() {
  valdrune::load_settings();
  return 0;
}
