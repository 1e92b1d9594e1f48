#pragma once
// The report runtime's data: the print selection CAPRINT.DBF in record order, each key joined to
// CAVEMAIN through CAVEMAINX2 (a deleted or missing cave left out), its links by cave key, code
// descriptions and captions in the language the run names.
namespace kv::output {

// Hands the report runtime its source; the program does it at start (registerPrintOpeners).
void registerReportSource();

}  // namespace kv::output
