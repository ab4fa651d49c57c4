#pragma once

class QLineEdit;

// Text fields as every window shows them.
namespace qzr::platform {

// A secret's field: each character shown as "*".
void MaskWithStars(QLineEdit* field);

} // namespace qzr::platform
