#pragma once
// The style of the password box: every typed character shows as a hyphen.
class QStyle;

namespace pelorix {

// One style for the whole program, owned by the application object.
QStyle* PasswordCharStyle();

} // namespace pelorix
