#pragma once
// The effect of the next transition when the show picks them at random.
#include <QRandomGenerator>

namespace pelorix {

// Any effect of the catalogue but the two "No Effect" entries (0 and 51) and `previous`,
// each equally likely.
int NextRandomEffect(int previous, QRandomGenerator& random);

} // namespace pelorix
