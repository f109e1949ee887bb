// The skew map: values that get extra corpus slots, each with the fraction of the
// corpus length it is to occupy (0.0555 means 5.55 % of the slots).
#pragma once

#include "skewgen/skewgen.h"

using skewgen::SkewMap;
