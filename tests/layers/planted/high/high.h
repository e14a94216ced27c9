#pragma once
// Allowed: through mid, high builds on low.
#include "low/low.h"
#include "mid/mid.h"
