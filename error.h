// The refusal an operation returns next to its result: one fixed message, or none
// for success. Operations report refusals this way rather than by throwing.
#pragma once

#include "skewgen/skewgen.h"

using skewgen::Error;
