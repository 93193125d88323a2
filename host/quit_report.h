// What the hosts make of the way the reader ended: the exit status of the
// process and, for a failure, the one line they print on stderr. The reader
// itself ends with DOS exit code 0 after every failure (the Quit fade, text
// mode 3, function 4Ch); the failure it recorded (content/quit.h) is read
// here, after the run.
#pragma once
#include <string>

namespace host {

// Exit statuses of ru42 and ru42-headless (listed in the README).
inline constexpr int kStatusNormal = 0;          // the DOS button, a window close, Esc at the card dialogue
inline constexpr int kStatusNoVga = 1;           // DOS exit code 1: no VGA BIOS
inline constexpr int kStatusNoDisplay = 2;       // no display to open a window on; a usage error
inline constexpr int kStatusIssueOpen = 3;       // no issue file in the folder, or it cannot be opened
inline constexpr int kStatusIssueRead = 4;       // reading the issue file failed
inline constexpr int kStatusItemDamaged = 5;     // an item does not decompress: a damaged issue file
inline constexpr int kStatusItemTooLong = 6;     // an item longer than the item buffer: a damaged issue file
inline constexpr int kStatusCreate = 7;          // a tune file or a saved file cannot be created
inline constexpr int kStatusWrite = 8;           // a tune file or a saved file cannot be written to its end
inline constexpr int kStatusTuneLoad = 9;        // a tune cannot be loaded
inline constexpr int kStatusNoMouse = 10;        // no mouse driver
inline constexpr int kStatusTimedOut = 124;      // ru42-headless only: still running at the time limit

struct QuitReport {
  int status = kStatusNormal;
  std::string message;  // without the program name; empty when nothing failed
};

// From the DOS exit code of the run and the failure the reader recorded;
// folder is the DOS current directory on the host, for the messages.
QuitReport ReportQuit(int dosExitCode, const std::string& folder);

// A file or folder name as the messages give it: in double quotes, with
// control characters, quotes and backslashes as \xNN, so that a message
// stays one line whatever the name holds.
std::string Quoted(const std::string& name);

// The issue file's name as the reader opens it ("RU#42.EXE"), and whether
// the folder holds it (the emulated DOS matches names case-blind).
std::string IssueFileNameText();
bool FolderHoldsIssueFile(const std::string& folder);

}  // namespace host
