// The arguments of a Windows command line. Windows hands a program its command line as one
// text, and each program splits it itself; the Windows program reads it whole and splits it
// here rather than take the C runtime's arguments. A pure function of the text, so it is
// compiled and tested on every platform.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace halvecote::platform {

// Splits `line` as the C runtime the program is linked with (msvcrt.dll) splits it, but for
// one case, where that runtime's rules cannot give what the person meant:
//
// - The program's name comes first: up to the next quote when it starts with one, else up to
//   the first space or tab. Its quotes are dropped and nothing in it is an escape.
// - After it, spaces and tabs separate the arguments, except inside quotes; a quote opens or
//   closes a quoted section, anywhere in an argument, and is dropped.
// - Backslashes are taken as they stand, unless a quote follows them: 2n backslashes and a
//   quote give n backslashes and the quote opens or closes; 2n+1 backslashes and a quote give
//   n backslashes and a quote as a character.
// - Two quotes inside a quoted section give one quote as a character and close the section
//   (msvcrt.dll's rule; later runtimes keep the section open).
// - The exception: inside a quoted section, an odd run of backslashes before a quote that is
//   followed by a space, a tab or the end of the line is kept as it stands, and the quote
//   closes the section. The runtime would make that quote a character and keep the section
//   open, so that "C:\My Policy\" --format=nagios became one argument,
//   C:\My Policy" --format=nagios. A quote can be in no Windows path, and a folder is
//   written with a trailing backslash as often as without; an even run, which closes the
//   section anyway, is halved as before, so a line quoted by a program that doubles a
//   trailing backslash keeps its meaning.
//
// Any text splits; a quoted section left open runs to the end of the line. The result holds
// the program's name, then each argument, as UTF-16 code units.
std::vector<std::u16string> SplitCommandLine(std::u16string_view line);

}  // namespace halvecote::platform
