#pragma once
// Connects the report engine to Windows: printer devices, the preview, the progress
// dialog, the busy box and the message boxes of the engine.
namespace bruvano {

void InstallPrinting();

}  // namespace bruvano
