// The Python module's named key distributions: skewgen.Zipf, skewgen.Hotspot and
// skewgen.KeySampler.
#pragma once

#include <pybind11/pybind11.h>

namespace skewgen::python_module {

// Adds Zipf, Hotspot and KeySampler to `module`. REQUIRES: the module's import.
void RegisterDistributions(pybind11::module_& module);

}  // namespace skewgen::python_module
