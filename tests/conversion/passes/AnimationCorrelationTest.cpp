// Animation correlation: placeholder
#include <gtest/gtest.h>
