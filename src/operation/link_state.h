#pragma once

namespace meter::operation {

/// What the console knows of the line: only `Ready` lets a read or the mode
/// command go out.
enum class LinkState { Unopened, Offline, Ready, Awaiting };

} // namespace meter::operation
