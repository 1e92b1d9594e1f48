#pragma once
// The cave detail window as the cave table window opens it.

namespace kv::cavedetail {

// From now on the cave table window opens CAVEDETMAINWIN (modal) on its grid's server in the
// mode it asks for.
void registerOpener();

}  // namespace kv::cavedetail
