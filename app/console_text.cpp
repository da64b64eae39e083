/*
 * Builds and prints the fixed texts of the tool: the usage text, the help, the version and the
 * progress of a map run. The help is first built as a string with the caller's line end and then
 * written in one go. The progress functions share one console line, so they have to be called in
 * the order start, strips, done.
 */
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
  // The line end inside the text and the one ConsoleWriteLine adds together leave a blank line
  // before "USAGE:". The last write ends the same way.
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

std::string HelpText(std::string_view programName, std::string_view demoRom, std::string_view lineEnd) {
  // The usage names the program; the examples call it as it was called
  // ("build/zarquex"), so that they run as typed from the same place, where
  // their lines stay short.
#ifdef _WIN32
  const std::size_t cut = programName.find_last_of("\\/:");
#else
  // "build/zarquex" is cut at index 5, which leaves "zarquex"; a name without a slash is kept
  // whole.
  const std::size_t cut = programName.find_last_of('/');
#endif
  const std::string name(cut == std::string_view::npos ? programName : programName.substr(cut + 1));
  // Room for what an example line holds besides the program and the ROM. The longest is the
  // --indexed line, with 2 + 11 + 4 = 17 characters, so a longer example has 13 to spare before
  // this must grow.
  constexpr std::size_t kLongestExampleRest = 30;
  // The 1 taken off is the literal's terminating null, which leaves 13. A program name of up to 80
  // - 13 - 30 = 37 characters is therefore shown as it was called.
  constexpr std::size_t kRomName = sizeof "vektorion.bin" - 1;
  const std::string called =
      programName.size() + kRomName + kLongestExampleRest <= 80 ? std::string(programName) : name;
  // The demo ROM's path in the examples only where their lines stay short.
  const bool demoFits = !demoRom.empty() && called.size() + demoRom.size() + kLongestExampleRest <= 80;
  // Called as "zarquex", 7 characters, the program leaves room for a demo path of 43; one of 44
  // makes 81 and the examples fall back to the plain name. The full path is still printed near the
  // end of the help.
  const std::string rom = demoFits ? std::string(demoRom) : std::string("vektorion.bin");
  std::string text;
  auto line = [&](std::string_view words) {
    text += words;
    text += lineEnd;
  };
  line("Usage: " + name + " [OPTION]... ROM LEVEL PLANE");
  line("  or:  " + name + " [OPTION]... --all ROM");
  line("  or:  " + name + " --list ROM");
  line("  or:  " + name + " --import MAP ROM OUT");
  line("Draw the map of a level of Vektorion as one 16384 x 512 PNG picture, black");
  line("transparent. Options may come before, between or after the arguments.");
  line("");
  line("Arguments:");
  line("  ROM    the game's ROM image: a plain .bin, an interleaved .smd or a");
  line("         byte-swapped dump");
  line("  LEVEL  the level (planet) number, 0 to 255: 1 to 8 on the demo ROM, and");
  line("         --list names those of any ROM. 0 reads the level table's last");
  line("         entry, after 255's: the game keeps a level there, the demo ROM none");
  line("  PLANE  A  the foreground");
  line("         B  the background");
  line("         AB the foreground over the background, as the player sees it");
  line("A level or plane read as something else than typed (300 is level 44, any");
  line("other plane text draws B) gives a warning; a number as PLANE after a LEVEL");
  line("without a digit is refused as swapped.");
  line("");
  line("Options:");
  // Added without the lambda, which would put one more line end after it. The options text has to
  // end its own last line, or the "--" line would run on from it.
  text += OptionsHelpText(lineEnd);
  line("  --                    end the options: a ROM path may start with '-' after it");
#if !ZARQUEX_HAVE_IMPORT
  line("This build cannot read Tiled maps (made without pugixml and nlohmann-json):");
  line("--import is refused.");
#endif
  line("");
  line("The picture is named after the level and the plane (Level_07_PlaneA.png)");
  line("and written beside the program; an installed copy writes it into the current");
  line("directory.");
  line("");
  line("Examples:");
  line("  " + called + " " + rom + " 7 A");
  line("  " + called + " " + rom + " 7 AB -o maps");
  line("  " + called + " --indexed " + rom + " 3 B");
  line("  " + called + " --list " + rom);
  line("");
  line("Exit status: 0 the picture was saved, 1 the run failed, 2 the command line");
  line("did not fit (one line on standard error says why, after the usage text for");
  line("the three arguments).");
  if (!demoRom.empty()) {
    line("The demo ROM, levels made for trying the tool:");
    line("  " + std::string(demoRom));
  }
  line("Bash completion comes with the installed copy; see also: man zarquex");
  return text;
}

void PrintHelp(std::string_view programName, std::string_view demoRom) {
  // The text already ends with a line end, so none is added here.
  ConsoleWrite(HelpText(programName, demoRom, NativeLineEnd()));
}

void PrintVersion() {
  // Joined by the compiler as adjacent literals, so ZARQUEX_VERSION must be a string literal.
  std::string text = "zarquex " ZARQUEX_VERSION;
  text += NativeLineEnd();
  ConsoleWrite(text);
}

void PrintProgressStart() {
  ConsoleWriteLine("");
  // Left without a line end so that the full stops follow on the same line.
  ConsoleWrite("Please wait");
}

// TMapDrawing::PrepareRows calls this before drawing a band for the first time, and not when it
// draws an earlier band again.
void PrintProgressStrip() { ConsoleWrite("."); }

void PrintProgressDone() {
  ConsoleEndLine();  // a note may have ended the line of full stops already
  ConsoleWriteLine("Done!");
}

}  // namespace zarquex
