#pragma once
// The PDF stream filters in one include.
#include "pdf/twAscii85Filter.hpp"
#include "pdf/twAsciiHexFilter.hpp"
#include "pdf/twFiltersBase.hpp"
#include "pdf/twFlateFilter.hpp"
#include "pdf/twRLEFilter.hpp"
