#pragma once
// The atomic file output lives in output/, below every writer of the system;
// engine code includes it by this name.

#include "output/atomic_file.h"
