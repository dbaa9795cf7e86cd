#pragma once

namespace vantorel {

// Opens the system's settings where the user grants Full Disk Access. Every
// screen that sends the user there goes through this one opener. On this
// platform the application always reads the whole home, so there is no such
// setting and nothing opens.
void openFullDiskAccessSettings();
// Whether the opener above opens anything here: a screen offers no button
// that would do nothing.
bool canOpenFullDiskAccessSettings();

}  // namespace vantorel
