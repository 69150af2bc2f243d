// The engine's fixed limits, shared by its blocks.
#pragma once

namespace quorvane
{
// The most channels the engine processes; a buffer's further channels pass untouched.
constexpr int maxChannels = 8;
} // namespace quorvane
