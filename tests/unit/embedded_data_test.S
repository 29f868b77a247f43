#include "embedded_data.h"

valdrune_embed valdrune_test_bytes, VALDRUNE_TEST_BYTES
