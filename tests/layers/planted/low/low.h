#pragma once
// Planted: a low layer reaching up.
#include "high/high.h"
