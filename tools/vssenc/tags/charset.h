// Character sets of tag text: metadata read as UTF-8 (or Windows-1252), the
// command line's text from the locale's character set, and the narrow
// character set the plug-in reads its texts in.
#pragma once

#include <string>

namespace vssenc {

// Metadata text as UTF-8: kept when it is valid UTF-8, else read as
// Windows-1252 (what tag writers mean by Latin-1).
std::string MetadataToUtf8(const std::string& text);
bool IsValidUtf8(const std::string& text);

// Command-line text to UTF-8 from the locale's character set. In the C locale,
// which names no character set beyond ASCII, valid UTF-8 is taken as it is.
// False with *error when the text is not valid in that character set.
bool CommandLineToUtf8(const std::string& text, std::string* utf8, std::string* error);

// The narrow character set the plug-in reads its texts in on this system: the
// locale's, with Shift-JIS as code page 932 and the C locale as code page 1252.
std::string PluginCharset();
// UTF-8 to the plug-in's character set; a character the set cannot represent
// becomes '?' (the full text reaches the stream through the comment header).
std::string Utf8ToPluginText(const std::string& utf8);

}  // namespace vssenc
