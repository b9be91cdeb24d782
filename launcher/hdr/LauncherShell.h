#pragma once
// Opening web pages in the system's browser.

#include <string>

// Opens an http or https address with the shell's "open" verb; anything
// else is refused and logged. The result is not looked at.
void OpenWebPage(const std::string& url);
