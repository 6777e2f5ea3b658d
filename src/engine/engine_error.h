#pragma once
// The engine's error type lives in error/, below the layers that raise it;
// engine code includes it by this name.

#include "error/engine_error.h"
