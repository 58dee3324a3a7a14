// Small deterministic JPEG pictures (avatars, screenshots) drawn with Qt.
#pragma once

#include <cstdint>
#include <string>

namespace demo {

// A width x height JPEG whose colours and shapes follow from key; the same
// key always gives the same bytes.
std::string demoJpeg(std::uint64_t key, int width, int height);

}  // namespace demo
