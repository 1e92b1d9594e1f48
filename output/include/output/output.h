#pragma once
// The output windows the cave table window opens by name (export, print, mail).

namespace kv::output {

// Hands the cave table's output commands their windows; called once at start.
void registerOpeners();

}  // namespace kv::output
