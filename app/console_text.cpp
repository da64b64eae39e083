#include "app/console_text.h"

#include "app/options.h"
#include "platform/console.h"

namespace zarquex {

void PrintUsage() {
  ConsoleWriteLine("");
  ConsoleWriteLine("-----------------------------");
  ConsoleWriteLine("Coding: the zarquex developers");
  ConsoleWriteLine("Help: the zarquex contributors");
  ConsoleWriteLine("Our site: https://zarquex.invalid/");
  ConsoleWriteLine("Info: This console tool allows you to extract maps of levels into PNG files.\r\n");
  ConsoleWriteLine(
      "USAGE:\r\n"
      "zarquex.exe [Filename] [Level] [Plane]\r\n"
      "\r\n"
      "DESCRIPTION:\r\n"
      "[Filename] - Vektorion ROM path;\r\n"
      "[Level] - Planet number which map you want to extract;\r\n"
      "[Plane] - Can be: A (foreground) or B (background);\r\n"
      "\r\n"
      "EXAMPLE:\r\n"
      "zarquex.exe vektorion.bin 7 A\r\n"
      "-----------------------------\r\n");
}

void PrintHelp() {
  PrintUsage();
  ConsoleWrite(OptionsHelpText());
}

void PrintVersion() { ConsoleWriteLine("zarquex " ZARQUEX_VERSION); }

void PrintProgressStart() {
  ConsoleWriteLine("");
  ConsoleWrite("Please wait");
}

void PrintProgressStrip() { ConsoleWrite("."); }

void PrintProgressDone() {
  ConsoleEndLine();  // a note may have ended the line of full stops already
  ConsoleWriteLine("Done!");
}

}  // namespace zarquex
