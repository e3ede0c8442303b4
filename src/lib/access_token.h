#pragma once

// The per-run access token that the local server and the page share, and the
// initialization script that hands the page the server's addresses.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

namespace tavrel {

// 64 lower-case hexadecimal characters: two random version-4 UUIDs without
// hyphens, from the operating system's cryptographic source.
Result<std::string> make_access_token();

// The page's platform name as the page globals carry it.
std::string page_platform_name();

// The one-line script that sets the six page globals.
std::string build_init_script(uint16_t port, const std::string& token);

// Wraps a script so that it runs only in a document of one of `origins`: a
// page of any other origin that the window might ever show never sees the
// token or the server's addresses.
std::string guard_script_to_origins(const std::string& script,
                                    const std::vector<std::string>& origins);

}  // namespace tavrel
