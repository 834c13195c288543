#pragma once

#include <string>

namespace veltrane {

// Cleans a pasted, CR LF separated list before it is split into items.
//
// First one CR LF is taken off the front and then one off the end (each at
// most once); `text` receives that result. Then, judged on that text, every
// CR at the start or right after a CR or LF is deleted, and every LF at the
// end or right before a CR or LF, and the result is returned.
//
// So a run of CR LF pairs between two lines collapses to one and the empty
// lines go; empty lines at the very start or end are only partly removed:
// "a\r\n\r\n" gives "a\r" and "\r\n\r\na" gives "\na". Lines of spaces stay.
// Bare LF line ends are handled alike ("a\n\nb" gives "a\nb").
//
// Plain code, stateless, any thread; defined for any bytes.
std::string RemoveBlankLines(std::string& text);

}  // namespace veltrane
